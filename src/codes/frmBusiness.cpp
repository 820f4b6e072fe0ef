/*
 * Describes the business-nature code list for FlatListWindow: table, code column with a code width
 * of 2, the two text fields shown, one linked table with its message, and the delete confirmation
 * text.
 */
#include "codes/frmBusiness.h"

FlatListDescription frmBusiness::description()
{
    FlatListDescription s;
    s.className = QStringLiteral("frmBusiness");
    s.caption = QStringLiteral("人员业务性质维护");
    s.table = QStringLiteral("Business");
    s.codeColumn = QStringLiteral("BusinessID");
    s.codeWidth = 2;
    s.gridCaption = QStringLiteral("人员业务性质清单");
    s.fields = {
        {QStringLiteral("BusinessID"), QStringLiteral("代码"), kKindText},
        {QStringLiteral("BusinessName"), QStringLiteral("名称"), kKindText},
    };
    s.links = {{QStringLiteral("peoplebusiness"), QString(), QStringLiteral("已有人员与之关联、")}};
    s.confirmText = QStringLiteral("真的要删除当前数据？");
    s.deleteErrorPlace = QStringLiteral("074");
    return s;
}

// description() is static, so it can be called in the base initializer before this object exists.
frmBusiness::frmBusiness(QWidget *parent) : FlatListWindow(description(), parent) {}
