/*
 * Builds the two-tab window of company participation history and invitation responses. Each tab's
 * 筛选单位 button opens the company filter with that tab's purpose, and each 输出到EXCEL button exports
 * that tab's grid. filterGrid maps a purpose to its grid, and companyListChanged answers each
 * delivery. Changes of the history grid's current row drive showFairsOf, which lists that
 * company's fairs in txtDetail. A failed read is marked on txtDetail with an action that window
 * activation runs again.
 */
#include "reports/frmQueryFairTotal.h"
#include "ui/ReadParts.h"
#include "companies/frmFind.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Sql.h"
#include "ui/ExcelOutput.h"
#include "ui/GridModel.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Shared grid setup: read-only, one whole row selected at a time, and the model attached through
// gridModel before the grid is returned.
QTableView *makeGrid(const QString &name, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    useMeasuredHeaders(grid);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are the font's line height plus 6; a 14-pixel line gives 20-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    gridModel(grid);
    return grid;
}

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

frmQueryFairTotal::frmQueryFairTotal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmQueryFairTotal"));
    setWindowTitle(QStringLiteral("展会综合查询"));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // The history tab puts the company grid across two rows of the left column, with stretch 3,
    // beside the detail box, with stretch 1. The grid gets three quarters of the width, and the
    // detail box takes the extra height.
    auto *history = new QWidget(SSTab1);
    auto *command1 = button(QStringLiteral("筛选单位"), QStringLiteral("Command1"), history);
    auto *command2 = button(QStringLiteral("输出到EXCEL"), QStringLiteral("Command2"), history);
    gridHistory = makeGrid(QStringLiteral("gridHistory"), history);
    txtDetail = new QPlainTextEdit(history);
    txtDetail->setObjectName(QStringLiteral("txtDetail"));
    txtDetail->setReadOnly(true);
    txtDetail->setMinimumWidth(twips(3600));
    auto *h = new QGridLayout(history);
    auto *hb = new QHBoxLayout;
    hb->addWidget(command1);
    hb->addWidget(command2);
    hb->addStretch();
    h->addLayout(hb, 0, 0, 1, 2);
    h->addWidget(gridHistory, 1, 0, 2, 1);
    h->addWidget(new QLabel(QStringLiteral("参加的展会明细"), history), 1, 1);
    h->addWidget(txtDetail, 2, 1);
    h->setColumnStretch(0, 3);
    h->setColumnStretch(1, 1);
    h->setRowStretch(2, 1);
    SSTab1->addTab(history, QStringLiteral("单位历次参展查询"));

    // The response tab is only its buttons above a grid, and the grid takes all the extra height.
    auto *responses = new QWidget(SSTab1);
    auto *command4 = button(QStringLiteral("筛选单位"), QStringLiteral("Command4"), responses);
    auto *command3 = button(QStringLiteral("输出到EXCEL"), QStringLiteral("Command3"), responses);
    gridReturn = makeGrid(QStringLiteral("gridReturn"), responses);
    auto *r = new QVBoxLayout(responses);
    auto *rb = new QHBoxLayout;
    rb->addWidget(command4);
    rb->addWidget(command3);
    rb->addStretch();
    r->addLayout(rb);
    r->addWidget(gridReturn, 1);
    SSTab1->addTab(responses, QStringLiteral("邀请函响应情况查询"));

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(SSTab1);

    connect(command1, &QPushButton::clicked, this, &frmQueryFairTotal::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &frmQueryFairTotal::Command2_Click);
    connect(command3, &QPushButton::clicked, this, &frmQueryFairTotal::Command3_Click);
    connect(command4, &QPushButton::clicked, this, &frmQueryFairTotal::Command4_Click);
    // Each new current row shows the fairs of the company id in column 0. An invalid index,
    // meaning no current row, passes an empty id, which clears the box.
    connect(gridHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                showFairsOf(current.isValid() ? gridModel(gridHistory)->cell(current.row(), 0).toString() : QString());
            });
    // Activation brings the window forward and reads again any part whose read failed, such as
    // txtDetail after a failed showFairsOf.
    onMdiActivation(this, [this] {
        BringToFront(this);
        readstate::readAgainUnread(this);
    });
    resize(twips(12000), twips(8000));
    openMaximised(this);
}

void frmQueryFairTotal::Command1_Click()
{
    frmFind::showFor(this, FilterPurpose::History, this);
}

void frmQueryFairTotal::Command4_Click()
{
    frmFind::showFor(this, FilterPurpose::Response, this);
}

void frmQueryFairTotal::Command2_Click()
{
    ExportGridToExcel(gridHistory, QStringLiteral("单位历次参展情况表"), QString());
}

void frmQueryFairTotal::Command3_Click()
{
    ExportGridToExcel(gridReturn, QStringLiteral("单位邀请函响应情况查询"), QString());
}

// Maps the filter's purpose to the grid it fills. Any purpose other than the two handled gets
// nullptr.
QTableView *frmQueryFairTotal::filterGrid(FilterPurpose purpose)
{
    switch (purpose) {
    case FilterPurpose::History: return gridHistory;
    case FilterPurpose::Response: return gridReturn;
    default: return nullptr;
    }
}

void frmQueryFairTotal::companyListChanged(FilterPurpose purpose, const QString &listSql)
{
    Q_UNUSED(listSql);
    // A delivery without rows leaves no current row to describe.
    if (purpose == FilterPurpose::History && gridCurrentRow(gridHistory) < 0) {
        txtDetail->clear();
        // An empty QSqlError notes the cleared box as a fill without error.
        readstate::noteFill(txtDetail, QSqlError());
    }
}

void frmQueryFairTotal::showFairsOf(const QString &companyId)
{
    // An empty id, meaning no current row, clears the box without querying.
    if (companyId.isEmpty()) {
        txtDetail->clear();
        readstate::noteFill(txtDetail, QSqlError());
        return;
    }
    // A participation whose fair is gone still takes its line, empty.
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT f.FairName FROM faircompany p LEFT JOIN FairInfo f "
                                                         "ON p.FairID = f.FairID WHERE p.CompanyID = ? ORDER BY p.FairID"),
                                          {companyId});
    // Not read: the box shows nothing (never the fairs of the company shown before), the failure
    // is told once in the box's own words, and activation reads the fairs of the company then
    // current again.
    if (!rs.ok()) {
        txtDetail->clear();
        // The box is marked unread for this company id before the read-again action is registered.
        readstate::mark(txtDetail, false, companyId);
        readstate::setReadAgain(txtDetail, [this] {
            // The action reads the row that is current when it runs, not the company of the failed
            // read. A row changed since the failure is therefore what gets shown.
            const int row = gridCurrentRow(gridHistory);
            showFairsOf(row >= 0 ? gridModel(gridHistory)->cell(row, 0).toString() : QString());
        });
        showDbFailure(QStringLiteral("读取参加的展会没有取得成功，可能的原因是："), rs.error(), QStringLiteral("提示"));
        return;
    }
    // The successful read is noted with the company id before the text is set.
    readstate::noteFill(txtDetail, QSqlError(), companyId);
    QString text;
    // Each name is followed by a newline, so three fairs give three lines. A NULL name from a fair
    // that is gone gives an empty line.
    for (int i = 0; i < rs.count(); ++i)
        text += rs.value(i, 0).toString() + QLatin1Char('\n');
    txtDetail->setPlainText(text);
}
