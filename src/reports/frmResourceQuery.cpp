#include "reports/frmResourceQuery.h"
#include "core/ErrorBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
const QString kSold = QStringLiteral("coalesce(sum(b.amount), 0)");
}

frmResourceQuery::frmResourceQuery(QWidget *parent)
    : TypeQueryWindow(QStringLiteral("frmResourceQuery"), QStringLiteral("活动资源查询"), QStringLiteral("资源清单"),
                      QStringLiteral("资源查询"), GeneratedTables::Kind::Resource, parent)
{
    auto *frame = new QGroupBox(QStringLiteral("模糊条件"), this);
    frame->setObjectName(QStringLiteral("Frame2"));
    txtResourceID = new QLineEdit(frame);
    txtResourceID->setObjectName(QStringLiteral("txtResourceID"));
    txtResourceName = new QLineEdit(frame);
    txtResourceName->setObjectName(QStringLiteral("txtResourceName"));
    auto *grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("资源代码"), frame), 0, 0);
    grid->addWidget(txtResourceID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("资源名称"), frame), 1, 0);
    grid->addWidget(txtResourceName, 1, 1);
    grid->setColumnStretch(1, 1);
    m_left->addWidget(frame);
}

QVector<OutputField> frmResourceQuery::fixedOutputs() const
{
    return {{QStringLiteral("a.resourceid"), QStringLiteral("资源代码")},
            {QStringLiteral("a.resourcename"), QStringLiteral("资源名称")},
            {QStringLiteral("a.price"), QStringLiteral("单价")},
            {QStringLiteral("a.maxno"), QStringLiteral("数量")},
            {kSold, QStringLiteral("销售数量")},
            // An empty offer leaves the remainder empty; an overbooking stays negative.
            {QStringLiteral("a.maxno - ") + kSold, QStringLiteral("剩余数量")},
            {QStringLiteral("a.unit"), QStringLiteral("数量单位")}};
}

QVector<OutputField> frmResourceQuery::fixedOrders() const
{
    QVector<OutputField> rows = fixedOutputs();
    rows.remove(4, 2);
    return rows;
}

QStringList frmResourceQuery::moneyExpressions() const
{
    return {QStringLiteral("a.price")};
}

SqlStatement frmResourceQuery::queryBody(const QString &typeCode, const QString &order) const
{
    using namespace GeneratedTables;
    const QString resources = tableName(Kind::Resource, typeCode);
    const QString details = tableName(Kind::Detail, typeCode);
    if (details.isEmpty() || resources.isEmpty())
        return {};
    SqlStatement where;
    if (const QString fair = fairCode(); !fair.isEmpty())
        where = SqlStatement(QStringLiteral("a.fairid = ?"), {fair});
    // The code and name boxes keep % and _ as wildcards.
    where = sqlAnd(where, containsText(QStringLiteral("a.resourceid"), txtResourceID->text(), true));
    where = sqlAnd(where, containsText(QStringLiteral("a.resourcename"), txtResourceName->text(), true));

    // Bookings count toward the resource row of their own fair only. They are summed per fair
    // and resource first: joined line by line, SQLite would read every line of a resource code
    // for each fair that offers it.
    SqlStatement s(QStringLiteral("FROM %1 a LEFT JOIN (SELECT substr(activedetailid, 11, 4) AS fairid, resourceid, "
                                  "sum(amount) AS amount FROM %2 GROUP BY substr(activedetailid, 11, 4), resourceid) b "
                                  "ON a.resourceid = b.resourceid AND a.fairid = b.fairid")
                       .arg(resources, details));
    if (!where.isEmpty()) {
        s.sql += QStringLiteral(" WHERE ") + where.sql;
        s.params = where.params;
    }
    // Every resource field groups, ticked or not, so any of them can be the sort column; the
    // fair does not, so equal resources of several fairs form one row.
    s.sql += QStringLiteral(" GROUP BY a.resourceid, a.resourcename, a.maxno, a.price, a.unit");
    for (const OutputField &f : typeFieldRows())
        s.sql += QStringLiteral(", ") + f.expression;
    s.sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(", a.resourceid");
    return s;
}

void frmResourceQuery::unexpectedFailure(const QString &description)
{
    showErrorBox(QStringLiteral("0"), QStringLiteral("063"), description);
}
