#pragma once
#include "reports/TypeQueryWindow.h"

class CompanyCombo;

// "单位活动查询": the booked detail lines of one activity type with their companies and
// resources, narrowed to a fair and a company, in a chosen order, with chosen columns.
class frmActiveQuery : public TypeQueryWindow
{
    Q_OBJECT
public:
    explicit frmActiveQuery(QWidget *parent = nullptr);

    // The chosen company's code; empty when none.
    QString companyCode() const;

protected:
    QVector<OutputField> fixedOutputs() const override;
    QVector<OutputField> fixedOrders() const override { return fixedOutputs(); }
    void leadingColumns(OutputColumns &columns) const override;
    SqlStatement queryBody(const QString &typeCode, const QString &order) const override;
    QStringList moneyExpressions() const override;
    bool beforeQuery() override;

private:
    CompanyCombo *cboCompany = nullptr;
};
