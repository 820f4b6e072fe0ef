/*
 * Builds once a fixed catalogue of rights, each tying a box array and index, a box caption, a
 * column name and a menu caption to an always-on flag and a fixed flag. entries() is the single
 * source. columns(), find() and boxArrays() give views of it in table order.
 */
#include "core/RightsCatalogue.h"

namespace RightsCatalogue {

const QList<RightEntry> &entries()
{
    // Built on first call by the lambda, with thread-safe initialisation; the list lives until
    // exit, so pointers from find() stay valid.
    static const QList<RightEntry> list = [] {
        // Plain literals: the array and column names are ASCII, read as Latin-1, and the captions
        // are UTF-8.
        struct Row
        {
            const char *array;
            // Counts from 0 within each array, and entry 0 of each array is the one whose menu
            // caption carries an accelerator.
            int index;
            const char *box;
            const char *column;
            const char *menu;
            // Set only for "mnusys" and "mnusystemlogin".
            bool alwaysOn;
            // Set only for "mnuSysUser" and "mnuSysPassword".
            bool fixed;
        };
        // The captions are copied as the menus show them, the odd ones included: the region
        // item sits under a budget-like name, and the restore item's caption ends in a blank.
        static const Row rows[] = {
            {"chkSystem", 0, "系统", "mnusys", "系统(&S)", true, false},
            {"chkSystem", 1, "系统注册", "mnuSysRegister", "系统注册", false, false},
            {"chkSystem", 2, "用户管理", "mnuSysUser", "用户管理", false, true},
            {"chkSystem", 3, "更改密码", "mnuSysPassword", "更改密码", false, true},
            {"chkSystem", 4, "登录系统", "mnusystemlogin", "登录系统", true, false},
            {"chkSystem", 5, "账套管理", "mnusyssuit", "账套管理", false, false},
            {"chkInit", 0, "数据初始化", "mnuInit", "数据初始化(&B)", false, false},
            {"chkInit", 1, "活动类型定义", "mnuInitActiveClass", "活动类型定义", false, false},
            {"chkInit", 2, "活动定义", "mnuInitActive", "活动定义", false, false},
            {"chkInit", 3, "活动资源定义", "mnuInitResource", "活动资源定义", false, false},
            {"chkInfo", 0, "基础信息", "mnuInfo", "基础信息(&I)", false, false},
            {"chkInfo", 1, "场馆维护", "mnuinfoinvest", "场馆维护", false, false},
            {"chkInfo", 2, "展会信息", "mnuAcctFinal", "展会信息", false, false},
            {"chkInfo", 3, "单位人员维护", "mnuBookProject", "单位人员维护", false, false},
            {"chkInfo", 4, "地区维护", "mnuinfobookbudget", "地区维护", false, false},
            {"chkInfo", 5, "展品类别维护", "mnuinfoSampleClass", "展品类别维护", false, false},
            {"chkInfo", 6, "单位级别维护", "mnuInfoCompanyClass", "单位级别维护", false, false},
            {"chkInfo", 7, "单位性质维护", "mnuinfoCompanyType", "单位性质维护", false, false},
            {"chkInfo", 8, "人员业务性质", "mnuInfoBusiness", "人员业务性质", false, false},
            {"chkFair", 0, "展会管理", "mnuFair", "展会管理(&A)", false, false},
            {"chkFair", 1, "邀请函管理", "mnuFairdexLetter", "邀请函管理", false, false},
            {"chkFair", 2, "展会展品信息", "mnuAcctQuery", "展会展品信息", false, false},
            {"chkFair", 3, "个人参观信息", "mnuFairdexPersonal", "个人参观服务", false, false},
            {"chkService", 0, "展会服务管理", "mnuFairService", "展会服务管理(&Q)", false, false},
            {"chkService", 1, "活动资源管理", "mnuInformationResource", "活动资源管理", false, false},
            {"chkService", 2, "单位活动管理", "mnuFairServiceActive", "单位活动管理", false, false},
            {"chkService", 3, "活动收费管理", "mnuFairServiceCharge", "活动收费管理", false, false},
            {"chkQueryReport", 0, "查询与报表", "mnuQueryReport", "查询与报表(&R)", false, false},
            {"chkQueryReport", 1, "展会综合报表", "mnuTotalReport", "展会综合报表", false, false},
            {"chkQueryReport", 2, "展会综合查询", "MnuTotalQuery", "展会综合查询", false, false},
            {"chkQueryReport", 3, "展会活动查询", "mnuFairServiceQuery", "展会活动查询", false, false},
            {"chkQueryReport", 4, "展会资源查询", "MnuResourceQuery", "展会资源查询", false, false},
            {"chkQueryReport", 5, "付款情况查询", "mnuQueryCharge", "付款情况查询", false, false},
            {"chkTool", 0, "工具", "mnuData", "工具(&T)", false, false},
            {"chkTool", 1, "数据备份", "mnuDataBackup", "数据备份", false, false},
            {"chkTool", 2, "数据恢复", "mnuDataRestore", "数据恢复 ", false, false},
        };
        // The column comes first in RightEntry, ahead of the array, unlike in Row.
        QList<RightEntry> out;
        for (const Row &r : rows)
            out.append({QString::fromLatin1(r.column), QString::fromLatin1(r.array), r.index,
                        QString::fromUtf8(r.box), QString::fromUtf8(r.menu), r.alwaysOn, r.fixed});
        return out;
    }();
    return list;
}

// Names keep their spelling as written, mixed case included, such as "MnuTotalQuery".
QStringList columns()
{
    QStringList out;
    for (const RightEntry &e : entries())
        out.append(e.column);
    return out;
}

// Case-insensitive, so "mnutotalquery" finds "MnuTotalQuery"; the first match is returned, and
// null when none matches.
const RightEntry *find(const QString &column)
{
    for (const RightEntry &e : entries())
        if (e.column.compare(column, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Gives the seven arrays in first-seen order, from "chkSystem" to "chkTool", each once.
QStringList boxArrays()
{
    QStringList out;
    for (const RightEntry &e : entries())
        if (!out.contains(e.boxArray))
            out.append(e.boxArray);
    return out;
}

} // namespace RightsCatalogue
