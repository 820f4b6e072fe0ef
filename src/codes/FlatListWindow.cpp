/*
 * Builds a record window over one flat code table from a FlatListDescription: a toolbar, a
 * captioned list grid and an edit frame whose controls are made per field and bound to the grid
 * through a RecordBinding, placed either below or beside the grid. The constructor ends by reading
 * the grid SQL from the field dictionary, filling the grid and showing its first row, and each
 * later row change refills the controls. A new record gets its code from proposeCode when adding
 * starts and again in check. The name test in check is repeated inside store's write, and a delete
 * removes the grid row only after the DELETE succeeds.
 */
#include "codes/FlatListWindow.h"
#include "ui/RecordWrite.h"
#include "ui/ReadParts.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "ui/ExcelOutput.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "core/Sql.h"
#include "ui/WindowHelpers.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

FlatListWindow::FlatListWindow(FlatListDescription description, QWidget *parent)
    : RecordWindow(parent), m_description(std::move(description))
{
    // d refers to the member, not the moved-from parameter, so the makeControl lambda below, which
    // captures by reference, reads a description that lives as long as the window.
    const FlatListDescription &d = m_description;
    setObjectName(d.className);
    setWindowTitle(d.caption);
    QToolBar *bar = createToolbar(standardToolButtons());

    QTableView *grid = makeListGrid(QStringLiteral("gridList"), d.gridCaption, this);
    setListGrid(grid);

    // The grid's caption bar over its column headers.
    QLabel *gridCaption = captionBar(d.gridCaption, QStringLiteral("gridListCaption"), this);
    gridCaption->setMinimumHeight(gridCaption->fontMetrics().height() + 6);
    auto *gridBox = new QVBoxLayout;
    gridBox->setSpacing(0);
    gridBox->addWidget(gridCaption);
    gridBox->addWidget(grid, 1);

    m_frame = new QGroupBox(QStringLiteral("编辑区"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));

    QList<QWidget *> controls;
    // The control of a field, and whether it carries its own text (a check box needs no label).
    auto makeControl = [&](const FlatListDescription::Field &f) -> QWidget * {
        QWidget *c = nullptr;
        if (f.kind == kKindCheck) {
            c = new QCheckBox(f.label, m_frame);
            c->setObjectName(QStringLiteral("chk") + f.column);
        } else if (f.multiLine) {
            c = new QPlainTextEdit(m_frame);
            c->setObjectName(QStringLiteral("txt") + f.column);
            // Tab moves on to the next control instead of entering a tab.
            static_cast<QPlainTextEdit *>(c)->setTabChangesFocus(true);
        } else {
            auto *e = new QLineEdit(m_frame);
            e->setObjectName(QStringLiteral("txt") + f.column);
            if (f.kind == kKindNumeric)
                e->setMaxLength(9);
            if (f.column == d.codeColumn) {
                // Codes are made by the window only.
                e->setEnabled(false);
                QPalette p = e->palette();
                p.setColor(QPalette::Disabled, QPalette::Base, palette().color(QPalette::Light));
                e->setPalette(p);
            }
            c = e;
        }
        bindAs(c, f.kind);
        controls << c;
        return c;
    };

    if (d.venueLayout) {
        auto *layout = new QGridLayout(m_frame);
        // Fields of one row must be adjacent in fields: col restarts at 0 whenever the row number
        // changes.
        int lastRow = -1;
        int col = 0;
        for (const auto &f : d.fields) {
            if (f.row != lastRow) {
                lastRow = f.row;
                col = 0;
            }
            QWidget *c = makeControl(f);
            if (f.kind != kKindCheck) {
                auto *label = new QLabel(f.label, m_frame);
                label->setBuddy(c);
                layout->addWidget(label, f.row, col);
            }
            // The label cell is counted even for a check box, which leaves that cell empty.
            ++col;
            // Example: on row 0, a narrow field and then a wide one put a label at 0 and a control
            // at 1, then a label at 2 and a control at 3 spanning 5 columns, so col ends at 8; a
            // wide field on row 4 spans 9.
            const int span = f.wide ? (f.row == 4 ? 9 : 5) : 1;
            layout->addWidget(c, f.row, col, 1, span);
            col += span;
        }
        auto *outer = new QVBoxLayout(this);
        outer->addWidget(bar);
        outer->addLayout(gridBox, 1);
        outer->addWidget(m_frame); // the edit area keeps its natural height; the grid takes the rest
        resize(twips(11880), twips(8595));
    } else {
        auto *v = new QVBoxLayout(m_frame);
        for (const auto &f : d.fields) {
            QWidget *c = makeControl(f);
            if (f.kind != kKindCheck) {
                auto *label = new QLabel(f.label, m_frame);
                label->setBuddy(c);
                v->addWidget(label);
            }
            v->addWidget(c);
        }
        v->addStretch();
        // The side edit area is fixed at 2505 twips, and the grid's last column stretches over
        // whatever width the grid gets.
        m_frame->setFixedWidth(twips(2505));
        grid->horizontalHeader()->setStretchLastSection(true);
        auto *h = new QHBoxLayout;
        h->addLayout(gridBox, 1);
        h->addWidget(m_frame);
        auto *outer = new QVBoxLayout(this);
        outer->addWidget(bar);
        outer->addLayout(h, 1);
        resize(twips(11580), twips(8055));
    }

    m_binding = std::make_unique<RecordBinding>(this, grid);
    m_binding->setControls(controls);
    for (int i = 0; i + 1 < controls.size(); ++i)
        setTabOrder(controls.at(i), controls.at(i + 1));
    if (!d.deleteErrorPlace.isEmpty())
        setErrorPlace(ToolKey::Delete, d.deleteErrorPlace);
    installKeyHandler(this);
    // Opens maximised inside the main window (set after the design size, which a resize of a
    // maximised window would otherwise end).
    openMaximised(this);
    // load() runs last because it needs m_binding and the grid built above.
    load();
}

FlatListWindow::~FlatListWindow() = default;

// Returns null when no QLineEdit carries that name, as for a check box or a multi-line field.
QLineEdit *FlatListWindow::box(const QString &column) const
{
    return findChild<QLineEdit *>(QStringLiteral("txt") + column);
}

void FlatListWindow::load()
{
    strGridSQL = m_binding->InitFieldInfo(m_description.table);
    {
        // The grid is rebound and row 0 selected while quiet exists; the current record is then
        // shown once, explicitly, after the scope ends.
        QuietRows quiet(this);
        BindGrid(grid(), strGridSQL);
        m_binding->markCheckColumns();
        if (gridModel(grid())->rowCount() > 0)
            setGridCurrentRow(grid(), 0);
    }
    m_binding->DisplayFromGrid();
    setColumnWidths();
}

void FlatListWindow::setColumnWidths()
{
    QList<int> widths = m_description.columnWidths;
    // Example: with no widths given, the venue layout puts 1200, 3000 and 3000 twips on the first
    // three columns, or on fewer if the grid has fewer; the side layout sets none and relies on
    // its stretching last column.
    if (widths.isEmpty() && m_description.venueLayout)
        widths = {1200, 3000, 3000};
    for (int i = 0; i < widths.size() && i < gridModel(grid())->columnCount(); ++i)
        grid()->setColumnWidth(i, twips(widths.at(i)));
}

void FlatListWindow::afterRowChange()
{
    m_binding->DisplayFromGrid();
}

// Returns false with the controls untouched when proposeCode gives no code; ClearControls runs
// first so that the code written after it is what the box keeps.
bool FlatListWindow::onNew()
{
    const QString code = proposeCode(m_description.table, m_description.codeColumn, m_description.codeWidth);
    if (code.isEmpty())
        return false;
    m_binding->ClearControls();
    box(m_description.codeColumn)->setText(code);
    return true;
}

void FlatListWindow::onUndo()
{
    // With an empty list there is no row to go back to.
    if (gridModel(grid())->rowCount() > 0)
        RecordWindow::onUndo();
}

// Calls the base onUndo directly, so the empty-list test in the override above does not apply
// here.
void FlatListWindow::onAbandonNew()
{
    if (m_description.deleteWhileAddingAbandons)
        RecordWindow::onUndo();
}

bool FlatListWindow::check()
{
    const FlatListDescription &d = m_description;
    // The checks run in this order: a fresh code, the binding's own field checks, then the name
    // test, and the first failure ends the check.
    if (isAdding()) {
        // Computed again: another workstation may have taken the proposed code meanwhile.
        const QString code = proposeCode(d.table, d.codeColumn, d.codeWidth);
        if (code.isEmpty())
            return false;
        box(d.codeColumn)->setText(code);
    }
    if (!m_binding->CheckControls(d.table, isAdding()))
        return false;
    // Only a new record's name is tested; an edited record may change its name without this test.
    if (isAdding() && !d.nameColumn.isEmpty()) {
        QLineEdit *name = box(d.nameColumn);
        const RowFound named = RecordExists(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(d.nameColumn, d.table), {name->text()});
        if (named == RowFound::Failed)
            return false;
        if (named == RowFound::Yes) {
            msgBox(d.nameTakenText, QString(), MsgIcon::Information);
            name->setFocus();
            return false;
        }
    }
    return true;
}

bool FlatListWindow::store()
{
    const FlatListDescription &d = m_description;
    // A new record's name is no other's: one given on another workstation since the check is
    // told under the save's lock, in the check's words.
    const bool nameTested = isAdding() && !d.nameColumn.isEmpty();
    const QString name = nameTested ? box(d.nameColumn)->text() : QString();
    return storeBoundRecord(*m_binding, d.table, box(d.codeColumn), d.codeWidth, [&](RecordWrite &w) {
        if (nameTested)
            w.requireNone({QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(d.table, d.nameColumn), {name}}, d.nameTakenText, QString(),
                          MsgIcon::Information);
    });
}

void FlatListWindow::SaveRecord()
{
    // Saving and deleting from code go through runCommand with the command's key, not straight to
    // store or removeRecord.
    runCommand(ToolKey::Save);
}

void FlatListWindow::DeleteRecord()
{
    runCommand(ToolKey::Delete);
}

QList<DeleteBlocker> FlatListWindow::blockers() const
{
    QList<DeleteBlocker> list = m_description.links;
    // Example: a link with an empty column, in a window whose codeColumn is "SceneID", is tested
    // on SceneID.
    for (DeleteBlocker &b : list)
        if (b.column.isEmpty())
            b.column = m_description.codeColumn;
    return list;
}

QString FlatListWindow::currentCode() const
{
    // The code comes from the grid's current row, in the column titled by the code box's tip
    // caption, so it is the grid's value even while the box shows another.
    return gridModel(grid())->cellText(gridCurrentRow(grid()), tipCaption(box(m_description.codeColumn)));
}

bool FlatListWindow::deleteBlockers(QStringList *reasons)
{
    return deleteBlockerReasons(blockers(), currentCode(), reasons);
}

bool FlatListWindow::confirmDelete()
{
    return confirmDeletion(m_description.confirmText);
}

bool FlatListWindow::removeRecord()
{
    const int row = gridCurrentRow(grid());
    // The delete uses the key of the row the grid shows as current.
    const SqlStatement key = keyForDelete(*m_binding, row);
    if (key.isEmpty())
        return false;
    RecordWrite w(RecordWrite::Kind::Delete);
    if (m_description.deleteFailureInErrorBox)
        w.setErrorPlace(errorPlace(ToolKey::Delete));
    // The blocker tests run again inside the write, next to the DELETE, and not only in
    // deleteBlockers.
    w.checkBlockers(blockers(), currentCode(), m_description.table);
    w.exec({QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_description.table, key.sql), key.params}, RecordWrite::Keyed);
    if (!w.finishDelete())
        return false;
    removeListRow(row);
    return true;
}

void FlatListWindow::onRefresh()
{
    // Example: row 7 current and 5 rows after rereading moves to row 4; no current row (-1), or
    // row 0, stays on row 0 without a row change; an empty list moves nowhere.
    const int row = qMax(0, gridCurrentRow(grid()));
    int count = 0;
    {
        QuietRows quiet(this);
        BindGrid(grid(), m_binding->gridSql()); // the dictionary may have been read again since
        m_binding->markCheckColumns();
        count = gridModel(grid())->rowCount();
        if (count > 0)
            setGridCurrentRow(grid(), 0);
    }
    m_binding->DisplayFromGrid();
    // Moving on from the first row to the noted one is a row change (it ends adding); staying
    // on the first row is none.
    if (count > 0 && qMin(row, count - 1) > 0)
        moveToRow(qMin(row, count - 1));
    if (m_description.refreshEndsAdding)
        setAdding(false);
    setColumnWidths();
}
