#include "reports/frmActiveQuery.h"
#include "companies/CompanyWidgets.h"
#include "ui/Lists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

frmActiveQuery::frmActiveQuery(QWidget *parent)
    : TypeQueryWindow(QStringLiteral("frmActiveQuery"), QStringLiteral("单位活动查询"), QStringLiteral("活动内容清单"),
                      QStringLiteral("查询"), GeneratedTables::Kind::Detail, parent)
{
    // The companies are read when the list first drops down or Enter narrows it.
    cboCompany = new CompanyCombo(Frame1, true);
    cboCompany->setObjectName(QStringLiteral("cboCompany"));
    m_conditions->addWidget(new QLabel(QStringLiteral("单位"), Frame1), 2, 0);
    m_conditions->addWidget(cboCompany, 2, 1, 1, 4);
    connect(cboCompany, &QComboBox::currentTextChanged, this, &frmActiveQuery::clearResult);
}

QVector<OutputField> frmActiveQuery::fixedOutputs() const
{
    return {{QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码")},
            {QStringLiteral("a.resourceid"), QStringLiteral("资源代码")},
            {QStringLiteral("b.resourcename"), QStringLiteral("资源名称")},
            {QStringLiteral("a.price"), QStringLiteral("单价")},
            {QStringLiteral("a.amount"), QStringLiteral("数量")},
            {QStringLiteral("a.volume"), QStringLiteral("金额")}};
}

void frmActiveQuery::leadingColumns(OutputColumns &columns) const
{
    columns.add(QStringLiteral("c.companyname"), QStringLiteral("单位"));
}

QStringList frmActiveQuery::moneyExpressions() const
{
    return {QStringLiteral("a.price"), QStringLiteral("a.volume")};
}

QString frmActiveQuery::companyCode() const
{
    return cboCompany->shownCode();
}

bool frmActiveQuery::beforeQuery()
{
    // An erased company text no longer narrows to the company chosen before.
    if (cboCompany->currentText().isEmpty()) {
        cboCompany->setCurrentIndex(-1);
        return true;
    }
    // A text typed over the choice and not yet looked up is looked up now: the lines listed
    // are never those of another company than the one named.
    return !cboCompany->shownCode().isEmpty() || cboCompany->chooseByText();
}

SqlStatement frmActiveQuery::queryBody(const QString &typeCode, const QString &order) const
{
    using namespace GeneratedTables;
    const QString details = tableName(Kind::Detail, typeCode);
    const QString resources = tableName(Kind::Resource, typeCode);
    if (details.isEmpty() || resources.isEmpty())
        return {};
    // Each line meets the resource row of its own fair (characters 11-14 of its key) and its
    // company (characters 1-10).
    SqlStatement where;
    if (const QString company = companyCode(); !company.isEmpty())
        where = sqlAnd(where, SqlStatement(QStringLiteral("substr(a.activedetailid, 1, 10) = ?"), {company}));
    // The fair of the resource row; the line's own fair, equal to it by the join, lets SQLite
    // find the lines through the index on the key's fair part instead of every line of each
    // resource.
    if (const QString fair = fairCode(); !fair.isEmpty())
        where = sqlAnd(where, SqlStatement(QStringLiteral("b.fairid = ? AND substr(a.activedetailid, 11, 4) = ?"),
                                           {fair, fair}));
    SqlStatement s(QStringLiteral("FROM (%1 a LEFT JOIN %2 b ON a.resourceid = b.resourceid "
                                  "AND substr(a.activedetailid, 11, 4) = b.fairid) "
                                  "LEFT JOIN company c ON substr(a.activedetailid, 1, 10) = c.companyid")
                       .arg(details, resources));
    if (!where.isEmpty()) {
        s.sql += QStringLiteral(" WHERE ") + where.sql;
        s.params = where.params;
    }
    // The line's key settles ties, so equal sort values keep one order on every engine.
    s.sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(", a.activedetailid");
    return s;
}
