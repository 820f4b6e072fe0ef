/*
 * Describes the company-level code list for FlatListWindow: table, code column with a code width
 * of 2, the two text fields shown, the company table as a link with its message, and the delete
 * confirmation text.
 */
#include "codes/frmCompanyClass.h"

FlatListDescription frmCompanyClass::description()
{
    FlatListDescription s;
    s.className = QStringLiteral("frmCompanyClass");
    s.caption = QStringLiteral("单位级别维护");
    s.table = QStringLiteral("CompanyClass");
    s.codeColumn = QStringLiteral("CompanyClassID");
    s.codeWidth = 2;
    s.gridCaption = QStringLiteral("单位级别清单");
    s.fields = {
        {QStringLiteral("CompanyClassID"), QStringLiteral("代码"), kKindText},
        {QStringLiteral("CompanyClassName"), QStringLiteral("名称"), kKindText},
    };
    s.links = {{QStringLiteral("company"), QString(), QStringLiteral("已有单位与之关联、")}};
    s.confirmText = QStringLiteral("真的要删除当前数据？");
    s.deleteErrorPlace = QStringLiteral("072");
    return s;
}

// description() is static, so it can run in the base initializer before the object is built.
frmCompanyClass::frmCompanyClass(QWidget *parent) : FlatListWindow(description(), parent) {}
