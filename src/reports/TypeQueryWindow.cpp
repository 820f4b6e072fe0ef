/*
 * Builds the shared query window over one activity type's generated tables: the fair, type and
 * order combos with a direction pair, an output-field grid, 刷新列表 and 输出到EXCEL over a result grid.
 * Choosing a type reads that type's user fields and refills both the order list and the output
 * grid, and a change of fair, order or direction empties the result. 刷新列表 checks the type and
 * order, lets the subclass stop it through beforeQuery, then runQuery joins the leading columns,
 * the ticked rows and the subclass's queryBody into one statement and shows its rows.
 * m_resultTitle keeps the type name of the shown rows for the Excel title.
 */
#include "reports/TypeQueryWindow.h"
#include "core/WaitCursor.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "platform/Dialogs.h"
#include "reports/QueryOrder.h"
#include "ui/ExcelOutput.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace {
void warn(const QString &text)
{
    msgBox(text, QStringLiteral("提示"), MsgIcon::Warning);
}
} // namespace

// fieldKind picks which generated table chooseType reads the user fields from; excelSuffix is
// appended to every export title.
TypeQueryWindow::TypeQueryWindow(const QString &objectName, const QString &caption, const QString &listCaption,
                                 const QString &excelSuffix, GeneratedTables::Kind fieldKind, QWidget *parent)
    : QWidget(parent), m_fieldKind(fieldKind), m_excelSuffix(excelSuffix)
{
    setObjectName(objectName);
    setWindowTitle(caption);

    Frame1 = new QGroupBox(QStringLiteral("查询条件"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // The five condition pointers start null and are used right below, so this call must set each
    // of them.
    makeTypeConditions(Frame1, cboFairID, cboActiveClass, cboOrder, optASC, optDESC);
    for (QComboBox *c : {cboFairID, cboActiveClass, cboOrder})
        c->setMinimumWidth(twips(2200));

    // Kept as a member so a subclass can add its own rows under rows 0 and 1, as frmActiveQuery
    // does with its company row at row 2.
    m_conditions = new QGridLayout(Frame1);
    m_conditions->addWidget(new QLabel(QStringLiteral("展会代码"), Frame1), 0, 0);
    m_conditions->addWidget(cboFairID, 0, 1);
    m_conditions->addWidget(new QLabel(QStringLiteral("活动类型"), Frame1), 0, 2);
    // The type combo spans columns 3 and 4, the same columns the two direction buttons take in row
    // 1.
    m_conditions->addWidget(cboActiveClass, 0, 3, 1, 2);
    m_conditions->addWidget(new QLabel(QStringLiteral("按"), Frame1), 1, 0, Qt::AlignRight);
    m_conditions->addWidget(cboOrder, 1, 1);
    m_conditions->addWidget(new QLabel(QStringLiteral("排序"), Frame1), 1, 2);
    m_conditions->addWidget(optASC, 1, 3);
    m_conditions->addWidget(optDESC, 1, 4);
    // An empty stretching row 10 takes the spare height, so the condition rows, including any a
    // subclass adds, stay packed at the top.
    m_conditions->setRowStretch(10, 1);

    gridOut = new OutputFieldGrid(this);
    gridOut->setObjectName(QStringLiteral("gridOut"));
    gridOut->setMinimumWidth(twips(3600));
    auto *outBox = new QVBoxLayout;
    outBox->addWidget(new QLabel(QStringLiteral("输出选择"), this));
    outBox->addWidget(gridOut, 1);

    cmdOk = new QPushButton(QStringLiteral("刷新列表"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdExcel = new QPushButton(QStringLiteral("输出到EXCEL"), this);
    cmdExcel->setObjectName(QStringLiteral("cmdExcel"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdExcel);
    buttons->addStretch();

    m_left = new QVBoxLayout;
    m_left->addWidget(Frame1);
    m_top = new QHBoxLayout;
    m_top->addLayout(m_left);
    m_top->addLayout(outBox, 1);
    m_top->addLayout(buttons);

    m_listCaption = captionBar(listCaption, QStringLiteral("gridListCaption"), this);
    gridList = new QTableView(this);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", listCaption);
    gridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are the font's height plus 6 pixels.
    gridList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    gridModel(gridList);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(m_top);
    outer->addWidget(m_listCaption);
    outer->addWidget(gridList, 1);

    // Both lists are filled before any signal is connected, so filling them runs neither
    // chooseType nor clearResult.
    FillCombo(cboActiveClass, QStringLiteral("SELECT ActiveClassID, ActiveClassName FROM ActiveClass"));
    FillFairCombo(cboFairID);

    // activated fires only on the user's choice; the lambda drops the index and reads the code
    // from the combo.
    connect(cboActiveClass, qOverload<int>(&QComboBox::activated), this,
            [this](int) { chooseType(comboCode(cboActiveClass)); });
    // A result answers the question it was read for: a change of a condition empties it.
    connect(cboFairID, &QComboBox::currentTextChanged, this, &TypeQueryWindow::clearResult);
    connect(cboOrder, &QComboBox::currentIndexChanged, this, &TypeQueryWindow::clearResult);
    // Radio buttons under one parent are exclusive, so choosing optASC untoggles optDESC and this
    // one connection covers both directions.
    connect(optDESC, &QRadioButton::toggled, this, &TypeQueryWindow::clearResult);
    connect(cmdOk, &QPushButton::clicked, this, &TypeQueryWindow::cmdOk_Click);
    connect(cmdExcel, &QPushButton::clicked, this, &TypeQueryWindow::cmdExcel_Click);
    // Activation reads again what a failed read left unread (the lists, the type's fields).
    onMdiActivation(this, [this] {
        BringToFront(this);
        readstate::readAgainUnread(this);
    });
    // The size is set before maximising so the window has a size to return to when restored.
    resize(twips(14000), twips(9000));
    openMaximised(this);
}

QString TypeQueryWindow::typeCode() const
{
    return comboCode(cboActiveClass);
}

QString TypeQueryWindow::fairCode() const
{
    // The text is checked first: after the user erases an editable combo's text its index can
    // still point at the fair chosen before, and comboCode would return that fair.
    return cboFairID->currentText().isEmpty() ? QString() : comboCode(cboFairID);
}

// Also forgets the result's title, so an export of the empty grid falls back to the current type's
// name.
void TypeQueryWindow::clearResult()
{
    gridModel(gridList)->clear();
    m_resultTitle.clear();
}

void TypeQueryWindow::chooseType(const QString &code)
{
    clearResult();
    // An empty code leaves the combo as it is; a code from a re-read call puts the combo back on
    // the type it was read for.
    if (!code.isEmpty() && comboCode(cboActiveClass) != code)
        setComboCode(cboActiveClass, code);
    QSqlError failure;
    // The fields are qualified by alias "a", the alias the subclass's queryBody must give the
    // type's table.
    m_typeFields = typeFields(dataConnection(), m_fieldKind, code, QStringLiteral("a"), nullptr, &failure);
    // Fields that could not be read offer nothing to run, never the report without them: told
    // once, and read again by activation and 刷新列表.
    const bool read = readstate::noteFill(gridOut, failure, code, [this, code] { chooseType(code); });
    // Clearing the fields on failure also empties typeFieldRows for the subclass.
    if (!read)
        m_typeFields.clear();
    // The fixed orders come before the type's own fields in the list.
    fillOrderCombo(cboOrder, read ? fixedOrders() + m_typeFields : QVector<OutputField>());
    gridOut->setFields(read ? fixedOutputs() + m_typeFields : QVector<OutputField>());
}

void TypeQueryWindow::chooseOrder(const QString &caption)
{
    // findText gives -1 for a caption not in the list, which leaves no order chosen and makes 刷新列表
    // refuse.
    cboOrder->setCurrentIndex(cboOrder->findText(caption));
}

SqlStatement TypeQueryWindow::queryStatement(OutputColumns *columns) const
{
    OutputColumns cols;
    leadingColumns(cols);
    // Counting the leading columns first lets a statement with only them count as nothing ticked:
    // frmActiveQuery adds its company column, so leading is 1, and with no row ticked the count
    // stays 1 and the statement is empty.
    const int leading = cols.count();
    gridOut->appendTicked(cols);
    // The columns are handed back even when the statement comes out empty.
    if (columns)
        *columns = cols;
    if (cols.count() == leading)
        return {};
    const QString order = orderEmptyFirst(comboCode(cboOrder), optDESC->isChecked());
    const SqlStatement body = queryBody(typeCode(), order);
    // A subclass returns an empty body when it cannot name the type's tables; the statement is
    // then empty too, which runQuery tells apart from nothing ticked by asking the grid.
    if (body.isEmpty())
        return {};
    // The select list comes only from the columns, and every parameter comes from the body.
    return {QStringLiteral("SELECT ") + cols.sql() + QLatin1Char(' ') + body.sql, body.params};
}

void TypeQueryWindow::cmdOk_Click()
{
    if (!readstate::readAgainBeforeCommand(this))
        return;
    if (typeCode().isEmpty()) {
        warn(QStringLiteral("必须选择一个活动类型"));
        return;
    }
    if (comboCode(cboOrder).isEmpty()) {
        warn(QStringLiteral("必须选择一个排序对象"));
        return;
    }
    // Runs only after both checks have passed, so a subclass may assume a type and an order are
    // chosen.
    if (!beforeQuery())
        return;
    // The bool from runQuery is not needed here: each failure has been told inside it.
    try {
        runQuery();
    } catch (const std::exception &e) {
        // Out of memory on a huge result: the grid is left empty.
        gridModel(gridList)->clear();
        unexpectedFailure(QString::fromLocal8Bit(e.what()));
    }
}

bool TypeQueryWindow::runQuery()
{
    // Emptied first, so a refused or failed run never leaves rows read under other conditions.
    clearResult();
    OutputColumns cols;
    const SqlStatement stmt = queryStatement(&cols);
    if (stmt.isEmpty()) {
        // No output row ticked: nothing to ask, the grid stays empty. A type code that names
        // no table counts as tables never generated.
        if (!gridOut->hasTicked())
            return true;
        warn(QStringLiteral("请在活动定义中选择生成基表！"));
        return false;
    }
    WaitCursor wait;
    // The report's bound ends with its read, before anything is told.
    std::optional<SqlLongWork> longWork(std::in_place, dataConnection());
    const RecordSet rs = stmt.query(dataConnection());
    longWork.reset();
    if (!rs.ok()) {
        // The busy cursor goes before any box is shown.
        wait.release();
        // The tables are there but in use, or the server is gone: said so, not taken for
        // tables never generated.
        if (!tellBusyOrLost(rs.error()))
            warn(QStringLiteral("请在活动定义中选择生成基表！"));
        return false;
    }
    showOutputResult(gridList, cols, rs, moneyExpressions(), twips(1500));
    // Set only after rows are shown, so a failed run leaves the title empty.
    m_resultTitle = cboActiveClass->currentText();
    return true;
}

void TypeQueryWindow::cmdExcel_Click()
{
    // Titled by the type whose lines the grid holds (the grid is emptied when the type changes).
    ExportGridToExcel(gridList, (m_resultTitle.isEmpty() ? cboActiveClass->currentText() : m_resultTitle) + m_excelSuffix,
                      QString());
}
