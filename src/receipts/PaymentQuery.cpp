#include "receipts/PaymentQuery.h"
#include "core/Sql.h"
#include "core/workbook/Workbook.h"
#include "fairs/GeneratedTables.h"
#include "ui/GridModel.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <utility>

namespace PaymentQuery {

namespace {

Money moneyOf(const QVariant &v)
{
    return Money::fromVariant(v);
}

enum Column { ColCompany, ColType, ColBooked, ColShould, ColTaken, ColReceived, ColOwed };

} // namespace

Result fill(const QSqlDatabase &db, const QString &fairId, const QString &typeCode)
{
    Result result;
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
    if (!activities.ok())
        return result;
    result.ok = true;

    // What each activity booked, one read per type table among the rows.
    QSet<QString> types;
    for (const auto &r : activities.rows())
        types.insert(r.value(2).toString().trimmed());
    QHash<QString, Money> booked;
    for (const QString &type : std::as_const(types)) {
        const QString table = GeneratedTables::tableName(GeneratedTables::Kind::Detail, type);
        if (table.isEmpty())
            continue;
        const RecordSet rs = RecordSet::query(
            db, QStringLiteral("SELECT substr(ActiveDetailID, 1, 16), sum(volume) FROM ") + table
                    + QStringLiteral(" WHERE substr(ActiveDetailID, 11, 4) = ? GROUP BY substr(ActiveDetailID, 1, 16)"),
            {fairId});
        for (const auto &r : rs.rows())
            booked.insert(r.value(0).toString(), moneyOf(r.value(1)));
    }
    // What the receipt lines took off and received, for every activity of the fair at once.
    QHash<QString, QPair<Money, Money>> receipts;
    const RecordSet lines = RecordSet::query(
        db, QStringLiteral("SELECT CompanyActiveID, sum(MinusShould), sum(FactReceive) FROM receivedetail "
                           "WHERE substr(CompanyActiveID, 11, 4) = ? GROUP BY CompanyActiveID"),
        {fairId});
    for (const auto &r : lines.rows())
        receipts.insert(r.value(0).toString().trimmed(), {moneyOf(r.value(1)), moneyOf(r.value(2))});

    result.rows.reserve(activities.count());
    for (const auto &r : activities.rows()) {
        Row row;
        row.companyId = r.value(0).toString().trimmed();
        row.companyName = r.value(1).toString().trimmed();
        row.typeCode = r.value(2).toString().trimmed();
        row.typeName = r.value(3).toString().trimmed();
        const QString key = r.value(4).toString().trimmed();
        row.should = moneyOf(r.value(5));
        row.booked = booked.value(key);
        const auto taken = receipts.value(key);
        row.taken = taken.first;
        row.received = taken.second;
        result.rows.append(std::move(row));
    }
    // Names in code-point order, as the database's binary order gives them, on every engine.
    std::sort(result.rows.begin(), result.rows.end(), [](const Row &a, const Row &b) {
        if (const int c = QString::compare(a.companyName, b.companyName); c != 0)
            return c < 0;
        if (a.companyId != b.companyId)
            return a.companyId < b.companyId;
        return a.typeCode < b.typeCode;
    });
    for (const Row &row : std::as_const(result.rows))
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
    QVector<QVector<QVariant>> cells;
    cells.reserve(rows.size());
    for (const Row &r : rows)
        cells.append({r.companyName, r.typeName, r.booked.toVariant(), r.should.toVariant(), r.taken.toVariant(),
                      r.received.toVariant(), r.owed().toVariant()});
    const QStringList names = captions();
    model->setRows(names, std::move(cells));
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
    for (int r = 0; r < count; ++r) {
        sheet.setText(row, left + ColCompany, model.cellText(r, ColCompany));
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
        if (r + 1 == count || model.cellText(r + 1, ColCompany) != model.cellText(r, ColCompany)) {
            sheet.setText(row, left + ColCompany, QStringLiteral("小计"));
            writeAmounts(row, sums);
            std::fill(std::begin(sums), std::end(sums), Money());
            ++row;
        }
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
