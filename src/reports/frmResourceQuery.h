#pragma once
#include "reports/TypeQueryWindow.h"

class QLineEdit;

// "活动资源查询": the resources that fairs offer under one activity type, with the quantities
// offered, sold and remaining, narrowed to a fair and by parts of code and name.
class frmResourceQuery : public TypeQueryWindow
{
    Q_OBJECT
public:
    explicit frmResourceQuery(QWidget *parent = nullptr);

protected:
    QVector<OutputField> fixedOutputs() const override;
    QVector<OutputField> fixedOrders() const override;
    SqlStatement queryBody(const QString &typeCode, const QString &order) const override;
    QStringList moneyExpressions() const override;
    void unexpectedFailure(const QString &description) override;

private:
    QLineEdit *txtResourceID = nullptr;
    QLineEdit *txtResourceName = nullptr;
};
