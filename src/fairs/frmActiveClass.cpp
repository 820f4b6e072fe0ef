/*
 * Describes the activity-type list as a FlatListDescription and passes it to FlatListWindow. The
 * description sets the table ActiveClass keyed by ActiveClassID with a code width of 2. It defines
 * four fields with a multi-line remark and a name column whose duplicates are refused. Three
 * linked tables refuse a delete.
 */
#include "fairs/frmActiveClass.h"

FlatListDescription frmActiveClass::windowDescription()
{
    FlatListDescription d;
    d.className = QStringLiteral("frmActiveClass");
    d.caption = QStringLiteral("活动类型定义");
    d.table = QStringLiteral("ActiveClass");
    d.codeColumn = QStringLiteral("ActiveClassID");
    d.codeWidth = 2;
    d.gridCaption = QStringLiteral("活动类型清单");
    d.columnWidths = {1400, 2000, 1400};
    FlatListDescription::Field remark{QStringLiteral("Remark"), QStringLiteral("备注"), kKindText};
    remark.multiLine = true;
    d.fields = {
        {QStringLiteral("ActiveClassID"), QStringLiteral("代码"), kKindText},
        {QStringLiteral("ActiveClassName"), QStringLiteral("名称"), kKindText},
        {QStringLiteral("Limited"), QStringLiteral("是否有限资源"), kKindCheck},
        remark,
    };
    d.nameColumn = QStringLiteral("ActiveClassName");
    d.nameTakenText = QStringLiteral("活动类型名称不可重复，或数据中出现不可识别的字符！");
    // The generated tables of a deleted type stay; only these rows refuse the delete.
    d.links = {
        {QStringLiteral("ActiveDef"), QString(), QStringLiteral("已有活动定义、")},
        {QStringLiteral("Resource"), QString(), QStringLiteral("已有资源定义、")},
        {QStringLiteral("companyactive"), QString(), QStringLiteral("已有单位活动、")},
    };
    d.confirmText = QStringLiteral("真的要删除当前数据？");
    d.deleteWhileAddingAbandons = false;
    d.deleteErrorPlace = QStringLiteral("020");
    d.deleteFailureInErrorBox = true;
    return d;
}

// The static windowDescription builds the description before the base class is constructed, so it
// uses no member of this window.
frmActiveClass::frmActiveClass(QWidget *parent) : FlatListWindow(windowDescription(), parent) {}
