#include "codes/FlatListWindow.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "ui/ExcelOutput.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "core/Sql.h"
#include "ui/Toolbar.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Twips to pixels at the usual 15 twips per pixel.
int twips(int t)
{
    return t / 15;
}

QList<ToolButtonSpec> flatToolButtons()
{
    static const QHash<QString, QString> tips = {
        {QStringLiteral("new"), QStringLiteral("增加新记录")},  {QStringLiteral("undo"), QStringLiteral("撤消键入")},
        {QStringLiteral("save"), QStringLiteral("保存记录")},   {QStringLiteral("delete"), QStringLiteral("删除记录")},
        {QStringLiteral("refresh"), QStringLiteral("刷新")},    {QStringLiteral("print"), QStringLiteral("打印")},
        {QStringLiteral("help"), QStringLiteral("帮助")},       {QStringLiteral("return"), QStringLiteral("返回上级菜单")},
    };
    QList<ToolButtonSpec> buttons = standardToolButtons();
    for (ToolButtonSpec &b : buttons)
        if (tips.contains(b.key))
            b.tip = tips.value(b.key);
    return buttons;
}

} // namespace

FlatListWindow::FlatListWindow(FlatListDescription description, QWidget *parent) : QWidget(parent), m_spec(std::move(description))
{
    setObjectName(m_spec.className);
    setWindowTitle(m_spec.caption);

    m_toolbar = makeToolbar(this, flatToolButtons());
    connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction *a) { Toolbar1_ButtonClick(a); });

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("gridList"));
    m_grid->setWindowTitle(m_spec.gridCaption);
    m_grid->setProperty("caption", m_spec.gridCaption);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridModel(m_grid);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_appending)
            rowChanged();
    });

    // The grid's caption bar over its column headers.
    auto *gridCaption = new QLabel(m_spec.gridCaption, this);
    gridCaption->setObjectName(QStringLiteral("gridListCaption"));
    gridCaption->setAlignment(Qt::AlignCenter);
    gridCaption->setFrameShape(QFrame::Panel);
    gridCaption->setFrameShadow(QFrame::Raised);
    gridCaption->setBackgroundRole(QPalette::Button);
    gridCaption->setAutoFillBackground(true);
    gridCaption->setMinimumHeight(gridCaption->fontMetrics().height() + 6);
    auto *gridBox = new QVBoxLayout;
    gridBox->setSpacing(0);
    gridBox->addWidget(gridCaption);
    gridBox->addWidget(m_grid, 1);

    m_frame = new QGroupBox(QStringLiteral("编辑区"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));

    QList<QWidget *> controls;
    auto makeBox = [&](const FlatListDescription::Field &f) {
        auto *e = new QLineEdit(m_frame);
        e->setObjectName(QStringLiteral("txt") + f.column);
        bindAs(e, f.kind);
        if (f.kind == kKindNumeric)
            e->setMaxLength(9);
        if (f.column == m_spec.codeColumn) {
            // Codes are made by the window only.
            e->setEnabled(false);
            QPalette p = e->palette();
            p.setColor(QPalette::Disabled, QPalette::Base, palette().color(QPalette::Light));
            e->setPalette(p);
        }
        controls << e;
        return e;
    };

    if (m_spec.venueLayout) {
        auto *grid = new QGridLayout(m_frame);
        int lastRow = -1;
        int col = 0;
        for (const auto &f : m_spec.fields) {
            if (f.row != lastRow) {
                lastRow = f.row;
                col = 0;
            }
            auto *label = new QLabel(f.label, m_frame);
            QLineEdit *e = makeBox(f);
            label->setBuddy(e);
            grid->addWidget(label, f.row, col++);
            const int span = f.wide ? (f.row == 4 ? 9 : 5) : 1;
            grid->addWidget(e, f.row, col, 1, span);
            col += span;
        }
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_toolbar);
        layout->addLayout(gridBox, 1);
        layout->addWidget(m_frame); // the edit area keeps its natural height; the grid takes the rest
        resize(twips(11880), twips(8595));
    } else {
        auto *v = new QVBoxLayout(m_frame);
        for (const auto &f : m_spec.fields) {
            auto *label = new QLabel(f.label, m_frame);
            QLineEdit *e = makeBox(f);
            label->setBuddy(e);
            v->addWidget(label);
            v->addWidget(e);
        }
        v->addStretch();
        m_frame->setFixedWidth(twips(2505));
        m_grid->horizontalHeader()->setStretchLastSection(true);
        auto *h = new QHBoxLayout;
        h->addLayout(gridBox, 1);
        h->addWidget(m_frame);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_toolbar);
        layout->addLayout(h, 1);
        resize(twips(11580), twips(8055));
    }

    m_binding = std::make_unique<RecordBinding>(this, m_grid);
    m_binding->setControls(controls);
    setTabOrder(controls.value(0), controls.value(1));
    for (int i = 1; i + 1 < controls.size(); ++i)
        setTabOrder(controls.at(i), controls.at(i + 1));
    installKeyHandler(this);
    // Opens maximised inside the main window.
    setWindowState(windowState() | Qt::WindowMaximized);
    load();
}

FlatListWindow::~FlatListWindow() = default;

QLineEdit *FlatListWindow::box(const QString &column) const
{
    return findChild<QLineEdit *>(QStringLiteral("txt") + column);
}

void FlatListWindow::load()
{
    strGridSQL = m_binding->InitFieldInfo(m_spec.table);
    BindGrid(m_grid, strGridSQL);
    if (gridModel(m_grid)->rowCount() > 0)
        setGridCurrentRow(m_grid, 0);
    m_binding->DisplayFromGrid();
    setColumnWidths();
}

void FlatListWindow::setColumnWidths()
{
    if (!m_spec.venueLayout)
        return;
    const int widths[] = {1200, 3000, 3000};
    for (int i = 0; i < 3 && i < gridModel(m_grid)->columnCount(); ++i)
        m_grid->setColumnWidth(i, twips(widths[i]));
}

void FlatListWindow::rowChanged()
{
    m_binding->DisplayFromGrid();
    bIsAddNew = false;
}

void FlatListWindow::moveToRow(int row)
{
    const int before = gridCurrentRow(m_grid);
    setGridCurrentRow(m_grid, row);
    // Show the row even when the grid kept the same row number (its content changed).
    if (gridCurrentRow(m_grid) == before)
        rowChanged();
}

QAction *FlatListWindow::toolbarButton(const QString &key) const
{
    return ::toolbarButton(m_toolbar, key);
}

bool FlatListWindow::runCommand(const QString &key)
{
    QAction *a = toolbarButton(key);
    if (!a)
        return false;
    Toolbar1_ButtonClick(a);
    return true;
}

void FlatListWindow::Toolbar1_ButtonClick(QAction *button)
{
    if (!button || !button->isEnabled())
        return;
    const QString key = button->objectName();
    GridModel *model = gridModel(m_grid);
    if (key == QLatin1String("new")) {
        if (bIsAddNew)
            return;
        m_binding->ClearControls();
        bIsAddNew = true;
        box(m_spec.codeColumn)->setText(NextCode(m_spec.table, m_spec.codeColumn, m_spec.codeWidth));
    } else if (key == QLatin1String("undo")) {
        if (model->rowCount() > 0) {
            bIsAddNew = false;
            m_binding->DisplayFromGrid();
        }
    } else if (key == QLatin1String("save")) {
        SaveRecord();
    } else if (key == QLatin1String("delete")) {
        if (!bIsAddNew) {
            DeleteRecord();
        } else if (m_spec.deleteWhileAddingAbandons) {
            m_binding->DisplayFromGrid();
            bIsAddNew = false;
        }
    } else if (key == QLatin1String("refresh")) {
        refresh();
    } else if (key == QLatin1String("print")) {
        GridToExcel(m_grid);
    } else if (key == QLatin1String("help")) {
        openWindowHelp(this);
    } else if (key == QLatin1String("return")) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    }
}

void FlatListWindow::refresh()
{
    const int row = qMax(0, gridCurrentRow(m_grid));
    BindGrid(m_grid, strGridSQL);
    const int count = gridModel(m_grid)->rowCount();
    if (count > 0)
        setGridCurrentRow(m_grid, qMin(row, count - 1));
    m_binding->DisplayFromGrid();
    bIsAddNew = false;
    setColumnWidths();
}

void FlatListWindow::SaveRecord()
{
    QLineEdit *code = box(m_spec.codeColumn);
    if (bIsAddNew) {
        // Computed again: another workstation may have taken the proposed code meanwhile.
        code->setText(NextCode(m_spec.table, m_spec.codeColumn, m_spec.codeWidth));
    }
    if (!m_binding->CheckControls(m_spec.table, bIsAddNew))
        return;
    SqlStatement stmt;
    if (!bIsAddNew) {
        stmt = m_binding->MakeUpdateSQL(m_spec.table);
    } else {
        if (!m_spec.nameColumn.isEmpty()) {
            QLineEdit *name = box(m_spec.nameColumn);
            if (RecordExists(QStringLiteral("SELECT ") + m_spec.nameColumn + QStringLiteral(" FROM ") + m_spec.table
                                 + QStringLiteral(" WHERE ") + m_spec.nameColumn + QStringLiteral(" = ?"),
                             {name->text()})) {
                msgBox(QStringLiteral("场馆姓名不可重复！"), QString(), MsgIcon::Information);
                name->setFocus();
                return;
            }
        }
        stmt = m_binding->MakeInsertSQL(m_spec.table);
    }
    if (stmt.isEmpty())
        return;
    const SqlResult r = stmt.exec(dataConnection());
    if (!r.ok) {
        showDbFailure(QStringLiteral("提交没有取得成功，可能的原因是："), r.error, QStringLiteral("提示"));
        return;
    }
    if (!bIsAddNew && r.rowsAffected == 0) {
        // The row shown was changed or deleted at another workstation since the list was read.
        msgBox(QStringLiteral("提交没有取得成功，可能的原因是：该记录已被其他用户修改或删除，请刷新后再试。"),
               QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    GridModel *model = gridModel(m_grid);
    if (bIsAddNew) {
        m_appending = true;
        const int row = model->appendRow();
        setGridCurrentRow(m_grid, row);
        m_appending = false;
    }
    m_binding->UpdateGridRow();
    bIsAddNew = false;
}

void FlatListWindow::DeleteRecord()
{
    GridModel *model = gridModel(m_grid);
    const int row = gridCurrentRow(m_grid);
    if (row < 0 || row >= model->rowCount())
        return;
    // The link test and the delete both use the key of the row the grid shows as current.
    const SqlStatement key = m_binding->keyCondition(row);
    if (key.isEmpty()) {
        if (!m_spec.deleteErrorPlace.isEmpty())
            showErrorBox(QStringLiteral("0"), m_spec.deleteErrorPlace, QStringLiteral("没有当前记录的主键值"));
        return;
    }
    QLineEdit *codeBox = box(m_spec.codeColumn);
    const QString code = model->cellText(row, tipCaption(codeBox));
    if (RecordExists(QStringLiteral("SELECT * FROM ") + m_spec.linkTable + QStringLiteral(" WHERE ")
                         + m_spec.codeColumn + QStringLiteral(" = ?"),
                     {code})) {
        msgBox(m_spec.linkReason + QStringLiteral("不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
        return;
    }
    if (msgBox(m_spec.confirmText, QStringLiteral("提示"), MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    const SqlResult r = execSql(dataConnection(),
                                QStringLiteral("DELETE FROM ") + m_spec.table + QStringLiteral(" WHERE ") + key.sql,
                                key.params);
    if (!r.ok) {
        showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), r.error, QStringLiteral("提示 "));
        return;
    }
    m_appending = true;
    model->removeRowAt(row);
    m_appending = false;
    const int count = model->rowCount();
    if (count == 0) {
        setGridCurrentRow(m_grid, -1);
        m_binding->DisplayFromGrid();
        bIsAddNew = false;
        return;
    }
    moveToRow(qMin(row, count - 1));
}
