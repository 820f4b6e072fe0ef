#include "receipts/PaymentQuery.h"
#include "core/DbFailure.h"
#include "core/Session.h"
#include "core/Sql.h"
#include "core/workbook/Workbook.h"
#include "fairs/GeneratedTables.h"
#include "ui/GridModel.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

namespace PaymentQuery {

namespace {

enum Column { ColCompany, ColType, ColBooked, ColShould, ColTaken, ColReceived, ColOwed };

// Names in code-point order, as the database's binary order gives them, on every engine.
bool companyBefore(const Row &a, const Row &b)
{
    if (const int c = QString::compare(a.companyName, b.companyName); c != 0)
        return c < 0;
    return a.companyId < b.companyId;
}

// Puts the rows in their order: companies by name, a company's activities by type code. The
// companies are sorted once each and the rows follow their company (sorting the rows themselves
// compared each company's name with its own again and again); the rows are then moved into
// place where they stand, with no second copy of them.
void sortRows(QVector<Row> &rows, const QVector<int> &companyOf, const QVector<int> &firstRowOf)
{
    const int companies = int(firstRowOf.size());
    QVector<int> byName(companies);
    std::iota(byName.begin(), byName.end(), 0);
    std::sort(byName.begin(), byName.end(),
              [&](int a, int b) { return companyBefore(rows.at(firstRowOf.at(a)), rows.at(firstRowOf.at(b))); });
    QVector<int> rank(companies);
    for (int i = 0; i < companies; ++i)
        rank[byName.at(i)] = i;
    // Where each company's rows start, in name order.
    QVector<int> start(companies + 1, 0);
    for (const int company : companyOf)
        ++start[rank.at(company) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    // order[i]: the row that goes to place i.
    QVector<int> order(rows.size());
    QVector<int> next = start;
    for (int r = 0; r < rows.size(); ++r)
        order[next[rank.at(companyOf.at(r))]++] = r;
    for (int i = 0; i < companies; ++i)
        std::sort(order.begin() + start.at(i), order.begin() + start.at(i + 1),
                  [&rows](int a, int b) { return rows.at(a).typeCode < rows.at(b).typeCode; });
    // Each cycle of the permutation moved round once.
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i) == i || order.at(i) < 0)
            continue;
        Row held = std::move(rows[i]);
        int to = i;
        while (order.at(to) != i) {
            const int from = order.at(to);
            rows[to] = std::move(rows[from]);
            order[to] = -1;
            to = from;
        }
        rows[to] = std::move(held);
        order[to] = -1;
    }
}

} // namespace

Result fill(const QSqlDatabase &db, const QString &fairId, const QString &typeCode)
{
    Result result;
    // The selected companies are temp2's: after a reopened connection lost them, an empty
    // table is no selection of the user's.
    if (!selection::ensure(db, {QStringLiteral("temp2")}))
        return result;
    QString sql = QStringLiteral(
        "SELECT c.CompanyID, c.CompanyName, b.ActiveClassID, b.ActiveClassName, a.CompanyActiveID, a.ShouldReceive "
        "FROM companyactive a JOIN Company c ON c.CompanyID = substr(a.CompanyActiveID, 1, 10) "
        "JOIN ActiveClass b ON b.ActiveClassID = a.ActiveClassID "
        "WHERE substr(a.CompanyActiveID, 11, 4) = ? AND c.CompanyID IN (SELECT CompanyID FROM temp2)");
    QVariantList params{fairId};
    if (!typeCode.isEmpty()) {
        sql += QStringLiteral(" AND a.ActiveClassID = ?");
        params << typeCode;
    }
    const RecordSet activities = RecordSet::query(db, sql, params);
    if (!activities.ok()) {
        result.error = activities.error();
        return result;
    }
    result.ok = true;

    // One row per activity. A company's id and name and a type's code and name are read once
    // and shared by the rows that show them.
    const int count = activities.count();
    QVector<Row> &rows = result.rows;
    rows.reserve(count);
    QHash<QString, int> companyOfId;
    QVector<int> companyOf; // each row's company, numbered as first met
    companyOf.reserve(count);
    QVector<int> firstRowOf; // each company's first row
    QVector<QPair<QString, QString>> types;
    QVector<int> typeOf; // each row's type, as its place in `types`
    typeOf.reserve(count);
    // Whether every activity's key is its company, the fair and its type put together, as keys
    // are made: the rows are then found by company and type, without a copy of every key.
    bool keysComposed = true;
    for (const RecordRow r : activities.rows()) {
        Row row;
        row.companyId = r.at(0).toString().trimmed();
        const auto known = companyOfId.constFind(row.companyId);
        if (known == companyOfId.cend()) {
            companyOfId.insert(row.companyId, int(firstRowOf.size()));
            companyOf.append(int(firstRowOf.size()));
            firstRowOf.append(int(rows.size()));
            row.companyName = r.at(1).toString().trimmed();
        } else {
            companyOf.append(*known);
            const Row &first = rows.at(firstRowOf.at(*known));
            row.companyId = first.companyId;
            row.companyName = first.companyName;
        }
        const QString type = r.at(2).toString().trimmed();
        auto t = std::find_if(types.cbegin(), types.cend(), [&type](const auto &seen) { return seen.first == type; });
        if (t == types.cend()) {
            types.append({type, r.at(3).toString().trimmed()});
            t = types.cend() - 1;
        }
        typeOf.append(int(t - types.cbegin()));
        row.typeCode = t->first;
        row.typeName = t->second;
        row.should = Money::fromVariant(r.at(5));
        if (keysComposed) {
            const QString key = r.at(4).toString().trimmed();
            keysComposed = key.size() == 16 && QStringView(key).left(10) == row.companyId
                           && QStringView(key).mid(10, 4) == fairId && QStringView(key).mid(14) == row.typeCode;
        }
        rows.append(std::move(row));
    }
    // The row of an activity's key; -1 when none.
    const qsizetype typeCount = types.size();
    QVector<int> rowOfCompanyType;
    QHash<QString, int> rowOfKey;
    if (keysComposed) {
        rowOfCompanyType.fill(-1, firstRowOf.size() * typeCount);
        for (int i = 0; i < rows.size(); ++i)
            rowOfCompanyType[companyOf.at(i) * typeCount + typeOf.at(i)] = i;
    } else {
        rowOfKey.reserve(count);
        int i = 0;
        for (const RecordRow r : activities.rows())
            rowOfKey.insert(r.at(4).toString().trimmed(), i++);
    }
    const auto rowOfActivity = [&](const QString &key) {
        if (!keysComposed)
            return rowOfKey.value(key, -1);
        if (key.size() != 16 || QStringView(key).mid(10, 4) != fairId)
            return -1;
        const int company = companyOfId.value(key.left(10), -1);
        const QStringView type = QStringView(key).mid(14);
        for (qsizetype t = 0; company >= 0 && t < typeCount; ++t)
            if (types.at(t).first == type)
                return rowOfCompanyType.at(company * typeCount + t);
        return -1;
    };

    const auto failed = [](const QSqlError &e) {
        Result none;
        none.error = e;
        return none;
    };
    // What each activity booked, one read per type table among the rows; a line counts in the
    // table of its activity's own type. A table that is not there books nothing.
    for (const auto &[type, name] : std::as_const(types)) {
        const QString table = GeneratedTables::tableName(GeneratedTables::Kind::Detail, type);
        if (table.isEmpty())
            continue;
        const RecordSet rs = RecordSet::query(
            db, QStringLiteral("SELECT substr(ActiveDetailID, 1, 16), sum(volume) FROM ") + table
                    + QStringLiteral(" WHERE substr(ActiveDetailID, 11, 4) = ? GROUP BY substr(ActiveDetailID, 1, 16)"),
            {fairId});
        if (!rs.ok() && dbFailureKind(rs.error()) != DbFailureKind::Other)
            return failed(rs.error());
        for (const RecordRow r : rs.rows()) {
            const int i = rowOfActivity(r.at(0).toString());
            if (i >= 0 && rows.at(i).typeCode == type)
                rows[i].booked = Money::fromVariant(r.at(1));
        }
    }
    // What the receipt lines took off and received, for every activity of the fair at once.
    const RecordSet lines = RecordSet::query(
        db, QStringLiteral("SELECT CompanyActiveID, sum(MinusShould), sum(FactReceive) FROM receivedetail "
                           "WHERE substr(CompanyActiveID, 11, 4) = ? GROUP BY CompanyActiveID"),
        {fairId});
    if (!lines.ok())
        return failed(lines.error());
    for (const RecordRow r : lines.rows()) {
        const int i = rowOfActivity(r.at(0).toString().trimmed());
        if (i >= 0) {
            rows[i].taken = Money::fromVariant(r.at(1));
            rows[i].received = Money::fromVariant(r.at(2));
        }
    }

    sortRows(rows, companyOf, firstRowOf);
    for (const Row &row : std::as_const(rows))
        result.totals.add(row);
    return result;
}

QStringList captions()
{
    return {QStringLiteral("单位名称"), QStringLiteral("活动项目"), QStringLiteral("合计金额"), QStringLiteral("应付金额"),
            QStringLiteral("已付金额"), QStringLiteral("实付金额"), QStringLiteral("欠付金额")};
}

void toModel(const QVector<Row> &rows, GridModel *model)
{
    // Straight into the grid's store, without a list of values per row: the names as the rows
    // hold them (shared, one per company and type), the amounts as Money values, which the grid
    // shows and the export reads as they are, without making a text or an amount again per cell.
    const QStringList columns = captions();
    auto store = std::make_shared<CellStore>(int(columns.size()));
    for (const Row &r : rows) {
        store->beginRow();
        store->addVariant(r.companyName);
        store->addVariant(r.typeName);
        for (const Money m : {r.booked, r.should, r.taken, r.received, r.owed()})
            store->addVariant(QVariant::fromValue(m));
        store->endRow();
    }
    model->setStoredRows(columns, std::move(store));
    for (int c = ColBooked; c <= ColOwed; ++c)
        model->setColumnKind(c, ColumnKind::Money);
}

void buildWorkbook(wb::Workbook &book, const GridModel &model, const std::optional<Totals> &totals, const QString &title,
                   const QString &info, const QString &operatorName, const QDate &date)
{
    book.setTitle(title);
    wb::Worksheet &sheet = book.activeSheet();
    const int columns = model.columnCount();
    const int left = 2;
    for (int c = 0; c < columns; ++c)
        sheet.setText(4, left + c, model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());

    wb::CellFormat moneyFormat;
    moneyFormat.numberFormat = kMoneyFormat;
    const int money = sheet.addFormat(moneyFormat);
    auto writeAmounts = [&](int row, const Money *amounts) {
        for (int i = 0; i < 5; ++i) {
            sheet.setNumber(row, left + ColBooked + i, amounts[i].toDouble());
            sheet.setFormatId(row, left + ColBooked + i, money);
        }
    };

    int row = 5;
    Money sums[5];
    const int count = model.rowCount();
    QString company = count > 0 ? model.cellText(0, ColCompany) : QString();
    for (int r = 0; r < count; ++r) {
        sheet.setText(row, left + ColCompany, company);
        sheet.setText(row, left + ColType, model.cellText(r, ColType));
        Money amounts[5];
        for (int i = 0; i < 5; ++i) {
            amounts[i] = Money::fromVariant(model.cell(r, ColBooked + i));
            sums[i] += amounts[i];
        }
        writeAmounts(row, amounts);
        for (int c = ColOwed + 1; c < columns; ++c)
            sheet.setText(row, left + c, model.cellText(r, c));
        ++row;
        // A company's rows end where the next row names another company.
        const QString next = r + 1 < count ? model.cellText(r + 1, ColCompany) : QString();
        if (r + 1 == count || next != company) {
            sheet.setText(row, left + ColCompany, QStringLiteral("小计"));
            writeAmounts(row, sums);
            std::fill(std::begin(sums), std::end(sums), Money());
            ++row;
        }
        company = next;
    }
    if (count == 0) {
        sheet.setText(row, left + ColCompany, QStringLiteral("小计"));
        writeAmounts(row, sums);
        ++row;
    }
    sheet.setText(row, left + ColCompany, QStringLiteral("合计"));
    if (totals) {
        const Money all[5] = {totals->booked, totals->should, totals->taken, totals->received, totals->owed};
        writeAmounts(row, all);
    }
    const int last = row;
    const int right = left + qMax(columns, 1) - 1;

    const wb::CellRange table(4, left, last, right);
    sheet.select(table);
    sheet.autoFitColumns(table);
    sheet.drawThinBorders(table);
    sheet.select(QStringLiteral("A1"));
    sheet.setShowGridlines(false);
    sheet.setColumnNumberFormat(left + ColBooked, left + ColOwed, kMoneyFormat);

    sheet.setText(2, left, title);
    const wb::CellRange head(2, left, 2, right);
    sheet.setFontSize(wb::CellRange(2, left), 18);
    sheet.select(head);
    sheet.setHorizontalAlignment(head, wb::HAlign::Center);
    sheet.merge(head);
    sheet.setText(3, left, info);
    // Two rows below the grand total, one empty row between.
    sheet.setText(last + 2, left,
                  QStringLiteral("报表人：") + operatorName + QStringLiteral(" 报表时间：") + date.toString(QStringLiteral("yyyy-MM-dd")));
    sheet.select(QStringLiteral("A1"));
}

} // namespace PaymentQuery
