/*
 * Lists the payment status of the selected companies at the login fair (gFairID), one row per
 * company activity, optionally narrowed to one activity type, with a totals band under the amount
 * columns and an export to a workbook. The constructor builds the widgets, fills the type combo
 * and resets the company selection in temp2 to every company. FillList runs PaymentQuery::fill,
 * puts its rows into the grid model and its totals into m_totals, which showTotals and ToExcel
 * both read. Enter or a pick in the type box, and the filter button after frmFind, each call
 * FillList; readstate keeps a failed read so that activating the window reads it again.
 */
#include "receipts/frmQueryCharge.h"
#include "companies/frmFind.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/ErrorBox.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "core/workbook/Application.h"
#include "ui/GridCellDelegate.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/WindowHelpers.h"
#include "ui/MeasuredHeader.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The amounts show in the system's currency form; the model keeps the Money values.
class CurrencyDelegate : public GridCellDelegate
{
public:
    using GridCellDelegate::GridCellDelegate;

protected:
    // Starts from the base delegate's option and replaces only the shown text. The model value
    // stays untouched for sorting and export.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        GridCellDelegate::initStyleOption(option, index);
        const QVariant v = index.data(Qt::EditRole);
        bool ok = false;
        const Money m = Money::fromVariant(v, &ok);
        // A cell that is null or holds no Money keeps the text the base delegate gave it. The
        // right alignment below applies in every case.
        if (ok && !v.isNull())
            option->text = QLocale().toCurrencyString(m.toDouble());
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

// The totals are read-only and right-aligned so they line up under the amount columns they sum.
QLineEdit *totalBox(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

QPushButton *captionButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With no focus policy, a click on a caption leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The company selection as sign-in leaves it: a reopened connection has lost its temporary
// tables, which are made again here.
bool resetSelection()
{
    // Every company is copied: long on a large contact base.
    WaitCursor wait;
    const QSqlDatabase db = dataConnection();
    prepareDataConnection(db);
    // Emptying temp2 and copying the companies share one transaction, so a failure rolls both back
    // together.
    SqlTransaction tx(db);
    SqlResult r = execSql(db, SqlDialect(db).emptyTempTable(QStringLiteral("temp2")));
    // The copy runs only when emptying succeeded, so r carries the first failure.
    if (r)
        r = execSql(db, QStringLiteral("INSERT INTO temp2 (CompanyID) SELECT CompanyID FROM Company"));
    if (!r) {
        // Ended before the box: nothing is held while the user reads it.
        tx.rollback();
        wait.release();
        showErrorBox(r.error, QStringLiteral("143"));
        return false;
    }
    // A failed commit returns without a box and without recording the selection.
    if (!tx.commit())
        return false;
    // The selection is recorded only after the commit, with temp2 as its table.
    selection::made(db, QStringLiteral("temp2"));
    return true;
}

} // namespace

frmQueryCharge::frmQueryCharge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmQueryCharge"));
    setWindowTitle(QStringLiteral("付款情况查询"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("参加活动"), this);
    label->setObjectName(QStringLiteral("Label1"));
    cboActiveClass = new QComboBox(this);
    cboActiveClass->setObjectName(QStringLiteral("cboActiveClass"));
    // Typed text is never added as an item. FillList matches the text against the listed names
    // instead.
    cboActiveClass->setEditable(true);
    cboActiveClass->setInsertPolicy(QComboBox::NoInsert);
    cboActiveClass->setMinimumWidth(twips(3000));
    auto *find = new QPushButton(QStringLiteral("筛选单位"), this);
    find->setObjectName(QStringLiteral("Command1"));
    auto *excel = new QPushButton(QStringLiteral("输出到EXCEL"), this);
    excel->setObjectName(QStringLiteral("Command2"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("Command3"));
    top->addWidget(label);
    top->addWidget(cboActiveClass);
    top->addStretch(1);
    top->addWidget(find);
    top->addWidget(excel);
    top->addWidget(close);
    layout->addLayout(top);

    gridList = new QTableView(this);
    useMeasuredHeaders(gridList);
    gridList->setObjectName(QStringLiteral("gridList"));
    gridList->setProperty("caption", QStringLiteral("付款情况查询"));
    gridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridModel *model = gridModel(gridList);
    // An empty fill gives the model its columns, so the delegates and widths below have columns to
    // apply to.
    PaymentQuery::toModel({}, model);
    auto *currency = new CurrencyDelegate(gridList);
    // Columns 2 to 6 are the five amounts, the same five that the total boxes sum.
    for (int c = 2; c < 7; ++c)
        gridList->setItemDelegateForColumn(c, currency);
    const int widths[] = {2100, 1380, 1335, 1335, 1305, 1425, 1365};
    // Widths are given in twips and converted by twips().
    for (int c = 0; c < 7; ++c)
        gridList->setColumnWidth(c, twips(widths[c]));
    layout->addWidget(gridList, 1);

    // The totals band lines up with the amount columns.
    auto *band = new QGridLayout;
    // Band columns 0 to 6 mirror grid columns 0 to 6. Column 0 holds the filler, column 1 holds
    // "总计", and columns 2 to 6 hold the totals, with caption buttons in the row beneath.
    band->setHorizontalSpacing(0);
    auto *total = new QLineEdit(QStringLiteral("总计"), this);
    total->setObjectName(QStringLiteral("Text2"));
    total->setReadOnly(true);
    total->setAlignment(Qt::AlignCenter);
    TxtTotal = totalBox(QStringLiteral("TxtTotal"), this);
    TxtShould = totalBox(QStringLiteral("TxtShould"), this);
    TxtAlready = totalBox(QStringLiteral("TxtAlready"), this);
    TxtReal = totalBox(QStringLiteral("TxtReal"), this);
    TxtNotpay = totalBox(QStringLiteral("TxtNotpay"), this);
    auto *filler = new QLineEdit(this);
    filler->setObjectName(QStringLiteral("Text7"));
    filler->setReadOnly(true);
    band->addWidget(filler, 0, 0);
    band->addWidget(total, 0, 1);
    const QList<QLineEdit *> boxes = {TxtTotal, TxtShould, TxtAlready, TxtReal, TxtNotpay};
    const QStringList names = {QStringLiteral("Command4"), QStringLiteral("Command6"), QStringLiteral("Command7"),
                               QStringLiteral("Command8"), QStringLiteral("Command9")};
    const QStringList texts = {QStringLiteral("合计金额"), QStringLiteral("应付金额"), QStringLiteral("已付金额"),
                               QStringLiteral("实付金额"), QStringLiteral("欠款金额")};
    for (int i = 0; i < boxes.size(); ++i) {
        band->addWidget(boxes.at(i), 0, i + 2);
        band->addWidget(captionButton(names.at(i), texts.at(i), this), 1, i + 2);
    }
    auto *under = new QPushButton(this);
    under->setObjectName(QStringLiteral("Command5"));
    under->setEnabled(false);
    band->addWidget(under, 1, 1);
    band->addWidget(captionButton(QStringLiteral("Command10"), QString(), this), 1, 0);
    // The band columns take the grid's column widths, so each total sits under its column.
    for (int c = 0; c < 7; ++c)
        band->setColumnMinimumWidth(c, twips(widths[c]));
    auto *bandRow = new QHBoxLayout;
    // Indents the band by the width of the grid's row header, so band column 0 starts under grid
    // column 0.
    bandRow->addSpacing(gridList->verticalHeader()->sizeHint().width());
    bandRow->addLayout(band);
    bandRow->addStretch(1);
    layout->addLayout(bandRow);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setMaximumHeight(8);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    layout->addWidget(ProgressBar1);

    resize(twips(11880), twips(8595));
    openMaximised(this);

    FillCombo(cboActiveClass, QStringLiteral("SELECT activeclassid, activeclassname FROM activeclass ORDER BY activeclassid"));
    // No type is chosen at first, and an empty box means every type in FillList.
    cboActiveClass->setCurrentIndex(-1);
    cboActiveClass->setEditText(QString());
    cboActiveClass->installEventFilter(this);
    // An editable combo delivers its keys to its line edit, so both need the filter for Enter to
    // reach eventFilter.
    cboActiveClass->lineEdit()->installEventFilter(this);
    connect(cboActiveClass, qOverload<int>(&QComboBox::activated), this, [this] { FillList(); });
    connect(find, &QPushButton::clicked, this, [this] { Command1_Click(); });
    onShownCommand(excel, this, [this] { ToExcel(gridList, QStringLiteral("付款情况查询"), QString()); });
    connect(close, &QPushButton::clicked, this, [this] {
        // Closes the enclosing MDI sub-window when there is one; otherwise only this widget is
        // closed.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                sub->close();
                return;
            }
        this->close();
    });

    resetSelection();
    // No 刷新: what a failed read left not read is read again when the window is activated.
    onMdiActivation(this, [this] { readstate::readAgainUnread(this); });
}

bool frmQueryCharge::eventFilter(QObject *watched, QEvent *event)
{
    // Return and Enter in the type box refill the list and are consumed, so the combo does not
    // handle them too. Every other event passes on.
    if ((watched == cboActiveClass || watched == cboActiveClass->lineEdit()) && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            FillList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmQueryCharge::Command1_Click()
{
    // The filter dialog gets this window as its receiver; the list is refilled afterwards whatever
    // the dialog did.
    frmFind::showFor(this, FilterPurpose::Payment, this);
    FillList();
}

void frmQueryCharge::FillList()
{
    GridModel *model = gridModel(gridList);
    // Empties the grid first, so a skipped or failed query never leaves the previous rows showing.
    PaymentQuery::toModel({}, model);
    // The type named in the box: its code when the text is a listed type's name; a text that
    // names no type selects nothing.
    const QString text = cboActiveClass->currentText().trimmed();
    QString type;
    bool none = false;
    // For example, an empty text leaves type empty (every type), a listed name gives its item's
    // code, and any other text sets none, so no query runs and the grid stays empty.
    if (!text.isEmpty()) {
        const int i = cboActiveClass->findText(text);
        if (i >= 0)
            type = cboActiveClass->itemData(i).toString();
        else
            none = true;
    }
    PaymentQuery::Result result;
    bool ran = false;
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    {
        WaitCursor wait;
        // The query runs only with a resolvable type and a login fair; otherwise the default
        // result fills the model.
        if (!none && !gFairID.isEmpty()) {
            prepareDataConnection(dataConnection());
            result = PaymentQuery::fill(dataConnection(), gFairID, type);
            ran = true;
        }
        // The bar only marks start and end; no progress is reported in between.
        ProgressBar1->setValue(100);
        PaymentQuery::toModel(result.rows, model);
    }
    ProgressBar1->hide();
    // A query that could not be read shows no rows and no totals (zeros would be read as
    // nothing owed), is told once, and nothing is exported from it until it is read again.
    const bool failed = ran && !result.ok;
    if (failed)
        m_totals.reset();
    else
        m_totals = result.totals;
    // A failure with no SQL error is marked unread with its refill set directly. Otherwise
    // noteFill records the error, or none on success, together with the same refill.
    if (failed && !result.error.isValid()) {
        readstate::mark(model, false);
        readstate::setReadAgain(model, [this] { FillList(); });
    } else
        readstate::noteFill(model, failed ? result.error : QSqlError(), {}, [this] { FillList(); });
    showTotals();
}

void frmQueryCharge::showTotals()
{
    // Without totals the boxes are cleared, so an unread query shows blanks, not zeros.
    if (!m_totals) {
        for (QLineEdit *e : {TxtTotal, TxtShould, TxtAlready, TxtReal, TxtNotpay})
            e->clear();
        return;
    }
    TxtTotal->setText(m_totals->booked.format());
    TxtShould->setText(m_totals->should.format());
    TxtAlready->setText(m_totals->taken.format());
    TxtReal->setText(m_totals->received.format());
    TxtNotpay->setText(m_totals->owed.format());
}

void frmQueryCharge::ToExcel(QTableView *grid, const QString &sHead, const QString &sInfo)
{
    // Returns quietly when the grid has no GridModel or no workbook application can be attached.
    auto *model = qobject_cast<GridModel *>(grid ? grid->model() : nullptr);
    if (!model)
        return;
    // An application of this export's own: the shared one belongs to the document commands.
    std::shared_ptr<wb::Application> excel = wb::Application::attach();
    if (!excel)
        return;
    wb::Workbook &book = excel->addWorkbook();
    // m_totals may be empty here; it is passed through unchanged with the operator name and login
    // date.
    PaymentQuery::buildWorkbook(book, *model, m_totals, sHead, sInfo, gOperatorName, gLoginDate);
    if (model->rowCount() > 0)
        setGridCurrentRow(grid, model->rowCount() - 1);
    excel->setVisible(true);
    // This window drops its reference once the workbook is visible.
    excel.reset();
}
