/*
 * Fills combo boxes, list boxes, tree lists and grids from SQL read on the data connection. Each
 * fill runs the query into a RecordSet, marks the widget read or not read through readstate under
 * the ReadPart's key, and shows failures with showListFailure. A fill with no bound parameters
 * also registers a read-again closure, which repeats the fill only while a QPointer still holds
 * the widget. Code/name combos use a two-column QStandardItemModel that shows the name and keeps
 * the code in Qt::UserRole, while plain combos keep the code as item data; comboCode and
 * setComboCode read and choose by that code.
 */
#include "ui/Lists.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "ui/GridModel.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"

#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSqlField>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Formats a value as the grid's Text kind: Null becomes empty and a date becomes yyyy-MM-dd.
QString valueText(const QVariant &v)
{
    return GridModel::displayText(v);
}

} // namespace

// Shows nothing and returns false for a failure of kind Other, leaving that case to the caller;
// any other kind is shown here and gives true.
bool tellBusyOrLost(const QSqlError &error)
{
    if (dbFailureKind(error) == DbFailureKind::Other)
        return false;
    showListFailure(error);
    return true;
}

// A flat tree view replaces the popup list so the model's horizontal header shows above the rows.
// The view is returned so the caller can tune it.
QAbstractItemView *setHeadedComboList(QComboBox *combo)
{
    auto *view = new QTreeView(combo);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    combo->setView(view);
    return view;
}

// The caption is set only when the combo's model is a QStandardItemModel, but the headed list is
// installed either way.
void setComboListCaption(QComboBox *combo, const QString &caption)
{
    if (auto *model = qobject_cast<QStandardItemModel *>(combo->model()))
        model->setHorizontalHeaderLabels({caption});
    setHeadedComboList(combo);
}

namespace {
// Opens a headed drop-down as wide as its columns: each column as wide as its widest text (of
// the rows the header measures) and the list at least as wide as all of them together, so that
// the code stands in view beside the whole name and nothing needs scrolling sideways.
class ListAtColumnWidth : public QObject
{
public:
    // Parented to the view, so the filter is deleted together with the view it watches.
    explicit ListAtColumnWidth(QTreeView *view) : QObject(view), m_view(view) { view->installEventFilter(this); }

protected:
    // Returns false so the show still goes ahead; the widths are fitted just before the list
    // appears.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    void fit()
    {
        QHeaderView *header = m_view->header();
        const int columns = header->count();
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            if (header->isSectionHidden(c))
                continue;
            // Each column gets its widest cell or its header text, whichever is larger. The last
            // visible section is never resized here, but its width still counts toward the total.
            const int w = qMax(static_cast<const QAbstractItemView *>(m_view)->sizeHintForColumn(c), header->sectionSizeHint(c));
            if (c < columns - 1)
                header->resizeSection(c, w);
            total += w;
        }
        // Example: columns of 80 and 200, a frame of 1 and a scroll bar of 16 give a total of 280,
        // a frame of 2+16+4=22, and a minimum width of 302.
        const int frame = 2 * m_view->frameWidth()
                          + m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view) + 4;
        m_view->setMinimumWidth(total + frame);
        // The list's frame around the view: its width was set from the combo's before the show.
        QWidget *popup = m_view->window();
        // The popup's width minus the view's width is the popup's own margin. With a popup of 250
        // around a view of 246, the popup needs 302+4=306 and grows to that.
        if (popup != m_view && popup->width() < total + frame + (popup->width() - m_view->width()))
            popup->resize(total + frame + (popup->width() - m_view->width()), popup->height());
        // Scrolls back to the left so the code column is in view.
        m_view->horizontalScrollBar()->setValue(0);
    }

    QTreeView *m_view;
};
} // namespace

void setCodeNameColumns(QComboBox *combo, QAbstractItemView *view)
{
    // A two-column model owned by the combo; hasCodeNameColumns recognises it by that column
    // count.
    auto *model = new QStandardItemModel(0, 2, combo);
    model->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称")});
    combo->setModel(model);
    // A view passed in is used as it is, without the width fitting.
    if (view)
        combo->setView(view);
    else if (auto *tree = qobject_cast<QTreeView *>(setHeadedComboList(combo)))
        new ListAtColumnWidth(tree);
    // The closed combo shows column 1, the name.
    combo->setModelColumn(1);
}

namespace {
bool hasCodeNameColumns(const QComboBox *combo)
{
    // Matches the model setCodeNameColumns installs; a combo's default single-column model does
    // not match.
    return qobject_cast<QStandardItemModel *>(combo->model()) && combo->model()->columnCount() == 2;
}
} // namespace

// Expects the QStandardItemModel from setCodeNameColumns; callers check it with hasCodeNameColumns
// first.
void fillCodeNameColumns(QComboBox *combo, const QVector<QPair<QString, QString>> &rows)
{
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    combo->clear();
    for (const auto &[code, name] : rows) {
        auto *nameItem = new QStandardItem(name);
        // The code rides on the shown name item, so currentData(), findData() and comboCode find
        // it.
        nameItem->setData(code, Qt::UserRole);
        model->appendRow({new QStandardItem(code), nameItem});
    }
    // Leaves nothing chosen after a fill.
    combo->setCurrentIndex(-1);
}

// Only a read with no bound values gets a retry, since bound values belong to one record. The
// QPointer skips the retry once the combo is deleted.
bool FillCombo(QComboBox *combo, const QString &sql, const QVariantList &params, const ReadPart &part)
{
    // A lookup (no record's values bound) is read again by 刷新 and activation after a failure.
    if (params.isEmpty())
        readstate::setReadAgain(combo, [box = QPointer<QComboBox>(combo), sql, part] {
            if (box)
                FillCombo(box, sql, {}, part);
        });
    return FillCombo(combo, RecordSet::query(dataConnection(), sql, params), part);
}

void FillFairCombo(QComboBox *combo)
{
    FillCombo(combo, QStringLiteral("SELECT FairID, FairName FROM FairInfo"));
    // With no item carrying gFairID, nothing stays chosen. An editable box still shows gFairName
    // as its text.
    if (!setComboCode(combo, gFairID))
        combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(gFairName);
    // Registered after FillCombo's own retry, so a retry runs this whole fill and selects the
    // current fair again.
    readstate::setReadAgain(combo, [box = QPointer<QComboBox>(combo)] {
        if (box)
            FillFairCombo(box);
    });
}

namespace {
// A fill that could not read: what the widget showed belongs to no record now.
void notRead(QObject *filled, const QSqlError &error, const ReadPart &part)
{
    // The part is told first, then the widget is marked with the part's key.
    part.failed(error);
    readstate::mark(filled, false, part.key());
}

void wasRead(QObject *filled, const ReadPart &part)
{
    part.read();
    readstate::mark(filled, true, part.key());
}
} // namespace

bool FillCombo(QComboBox *combo, const RecordSet &rs, const ReadPart &part)
{
    // Cleared first, so a failed read leaves the combo empty.
    combo->clear();
    if (!rs.ok()) {
        notRead(combo, rs.error(), part);
        showListFailure(rs.error());
        return false;
    }
    // A query with too few columns still counts as read: it ran.
    wasRead(combo, part);
    if (rs.columnCount() < 2) {
        // The query ran and the combo is already empty; a row without a name column fails.
        if (rs.count() > 0)
            showErrorBox(QStringLiteral("0"), QStringLiteral("122"), QStringLiteral("查询的列少于两列"));
        return false;
    }
    if (hasCodeNameColumns(combo)) {
        QVector<QPair<QString, QString>> rows;
        rows.reserve(rs.count());
        for (int r = 0; r < rs.count(); ++r)
            rows.append({valueText(rs.value(r, 0)), valueText(rs.value(r, 1))});
        fillCodeNameColumns(combo, rows);
        // True only when at least one row came back, for this path and the one below.
        return rs.count() > 0;
    }
    for (int r = 0; r < rs.count(); ++r)
        combo->addItem(valueText(rs.value(r, 1)), valueText(rs.value(r, 0)));
    combo->setCurrentIndex(-1);
    return rs.count() > 0;
}

void FillDropDown(const QString &sql, QComboBox *dropDown, const QString &caption, const QVariantList &params)
{
    // Unlike FillCombo, a failure here is not shown and no read-again is set.
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    dropDown->clear();
    if (!rs.ok() || rs.columnCount() < 2) {
        // Marked unread only when the query failed; too few columns counts as read and leaves the
        // box empty.
        readstate::mark(dropDown, rs.ok());
        return;
    }
    readstate::mark(dropDown, true);
    for (int r = 0; r < rs.count(); ++r)
        dropDown->addItem(valueText(rs.value(r, 1)), valueText(rs.value(r, 0)));
    dropDown->setCurrentIndex(-1);
    if (!caption.isEmpty())
        dropDown->setToolTip(caption);
}

QString comboCode(const QComboBox *combo)
{
    if (!combo)
        return {};
    // A box the user types into may show a text that no longer names its choice: the code is
    // then the one of the item the text names, or none.
    const int i = combo->currentIndex();
    // Example: items "Alpha" (A1) and "Beta" (B2), with index 0 and "Beta" typed, give B2. Typing
    // "Gamma" gives an empty code.
    if (combo->isEditable() && !combo->currentText().isEmpty() && (i < 0 || combo->currentText() != combo->itemText(i))) {
        const int named = combo->findText(combo->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        return named < 0 ? QString() : combo->itemData(named).toString();
    }
    return i < 0 ? QString() : combo->currentData().toString();
}

bool setComboCode(QComboBox *combo, const QString &code)
{
    // findData looks in Qt::UserRole. A code not found sets index -1, which clears the choice.
    const int i = combo->findData(code);
    combo->setCurrentIndex(i);
    return i >= 0;
}

void FillComboOnce(const QString &table, const QString &column, QComboBox *combo)
{
    // Skips a combo that already has items, so it fills once. Both names go straight into the SQL,
    // so only plain identifiers pass.
    if (combo->count() > 0 || !isPlainIdentifier(table) || !isPlainIdentifier(column))
        return;
    const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT ") + column
                                                                + QStringLiteral(" FROM ") + table);
    readstate::mark(combo, rs.ok());
    // A retry is set only after a failed read.
    if (!rs.ok())
        readstate::setReadAgain(combo, [box = QPointer<QComboBox>(combo), table, column] {
            if (box)
                FillComboOnce(table, column, box);
        });
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant v = rs.value(r, 0);
        // Null values are skipped, and the items carry no data.
        if (!v.isNull())
            combo->addItem(valueText(v));
    }
}

void FillListBox(QListWidget *list, const QString &sql, const QVariantList &params, const ReadPart &part)
{
    if (params.isEmpty())
        readstate::setReadAgain(list, [box = QPointer<QListWidget>(list), sql, part] {
            if (box)
                FillListBox(box, sql, {}, part);
        });
    WaitCursor wait;
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    list->clear();
    if (!rs.ok()) {
        notRead(list, rs.error(), part);
        // The hourglass is released before the message appears.
        wait.release();
        showListFailure(rs.error());
        return;
    }
    wasRead(list, part);
    for (int r = 0; r < rs.count(); ++r)
        list->addItem(valueText(rs.value(r, 0)));
}

bool FillListView(const QString &sql, QTreeWidget *view, bool clear, const QVariantList &params, const ReadPart &part)
{
    WaitCursor wait;
    const QSqlDatabase db = dataConnection();
    // Only a clearing read with no bound values gets a retry. With clear false, rows are appended
    // to the ones already there.
    if (clear && params.isEmpty())
        readstate::setReadAgain(view, [tree = QPointer<QTreeWidget>(view), sql, part] {
            if (tree)
                FillListView(sql, tree, true, {}, part);
        });
    // The record set's column kinds tell which columns are flags (declared boolean).
    const RecordSet rs = RecordSet::query(db, sql, params);
    if (!rs.ok()) {
        // Not even the rows added before stay: they would be taken for this read's.
        view->clear();
        notRead(view, rs.error(), part);
        wait.release();
        showListFailure(rs.error());
        return false;
    }
    wasRead(view, part);
    if (clear)
        view->clear();
    const int n = rs.columnCount();
    // With no rows, the header and the column count stay as they were.
    if (rs.isEmpty())
        return false;
    // The column count only grows.
    if (view->columnCount() < n)
        view->setColumnCount(n);
    for (int i = 0; i < n; ++i)
        view->headerItem()->setText(i, rs.columnName(i));
    for (const RecordRow &row : rs.rows()) {
        auto *item = new QTreeWidgetItem(view);
        // The first column is left untrimmed. The later columns show a flag as a check mark or a
        // blank, and any other value trimmed.
        item->setText(0, valueText(row.at(0)));
        for (int i = 1; i < n; ++i) {
            const QVariant v = row.at(i);
            if (rs.kind(i) == ColumnKind::Flag || v.typeId() == QMetaType::Bool)
                item->setText(i, flagValue(v) ? QStringLiteral("√") : QStringLiteral(" "));
            else
                item->setText(i, valueText(v).trimmed());
        }
    }
    return true;
}

bool FillGrid(const QString &sql, GridModel *grid, const QVariantList &params, const ReadPart &part)
{
    WaitCursor wait;
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    if (!rs.ok()) {
        // Emptied: the rows it showed were read for what the window showed before.
        grid->clear();
        notRead(grid, rs.error(), part);
        wait.release();
        showListFailure(rs.error());
        return false;
    }
    wasRead(grid, part);
    // A 1900-01-01 date in any column after the first is shown empty.
    static const QDate empty(1900, 1, 1);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (const auto &src : rs.rows()) {
        QVector<QVariant> row(src.size());
        for (int c = 0; c < src.size(); ++c) {
            const QVariant &v = src.at(c);
            if (c > 0 && dateValue(v) == empty)
                row[c] = QString();
            else
                row[c] = valueText(v).trimmed();
        }
        rows.append(std::move(row));
    }
    grid->setRows(rs.columns(), std::move(rows));
    // True only when at least one row came back.
    return rs.count() > 0;
}

bool BindGrid(QTableView *grid, const QString &sql, const QVariantList &params, const ReadPart &part)
{
    if (sql.isEmpty() || !grid)
        return false;
    // Creates a GridModel on the view when it has none.
    GridModel *model = gridModel(grid);
    WaitCursor wait;
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    // A failed record set empties the model.
    model->setRecordSet(rs);
    if (!rs.ok()) {
        notRead(model, rs.error(), part);
        wait.release();
        showListFailure(rs.error());
        return false;
    }
    wasRead(model, part);
    return true;
}
