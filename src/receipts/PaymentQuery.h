#pragma once
#include "core/Money.h"

#include <QDate>
#include <QSqlError>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

class GridModel;
namespace wb {
class Workbook;
}

// The payment status of the selected companies (temp2) at a fair: one row per company
// activity with what it booked, its receivable, what receipt lines took off it and received,
// and what it still owes.
namespace PaymentQuery {

struct Row
{
    QString companyId;
    QString companyName;
    QString typeCode;
    QString typeName;
    Money booked;   // 合计金额: the activity's detail lines
    Money should;   // 应付金额
    Money taken;    // 已付金额: MinusShould of its receipt lines
    Money received; // 实付金额: FactReceive of the same lines
    Money owed() const { return should - taken; }
};

struct Totals
{
    Money booked, should, taken, received, owed;
    void add(const Row &r)
    {
        booked += r.booked;
        should += r.should;
        taken += r.taken;
        received += r.received;
        owed += r.owed();
    }
};

struct Result
{
    bool ok = false;
    QSqlError error; // why not ok, when a read failed

    QVector<Row> rows;
    Totals totals;
};

// The rows, companies by name and, within a company, activities by type code. `typeCode`
// empty: every type. The detail and receipt sums are read once per type table and once in
// all, not per activity; a type whose detail table is not there books 0. A read that fails for
// any other reason (the data in use elsewhere, the server gone) gives no rows, not ok, and the
// failure: a sum left out would show a total that is wrong.
Result fill(const QSqlDatabase &db, const QString &fairId, const QString &typeCode);

// The grid's captions, and the rows into a grid model (the amounts as Money values).
QStringList captions();
void toModel(const QVector<Row> &rows, GridModel *model);

// The export sheet of a grid holding such rows: captions in row 4 from column B, the rows from
// row 5 with a 小计 row after each company, the 合计 row (empty amounts when `totals` is
// none), borders, the title over B2:H2, the footer two rows below.
void buildWorkbook(wb::Workbook &book, const GridModel &model, const std::optional<Totals> &totals,
                   const QString &title, const QString &info, const QString &operatorName, const QDate &date);

inline const QString kMoneyFormat = QStringLiteral("##,###.00");

} // namespace PaymentQuery
