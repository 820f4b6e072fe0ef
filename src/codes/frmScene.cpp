/*
 * Describes the venue list for FlatListWindow. It sets a code width of 4 and turns on the venue
 * layout. It lists sixteen fields, each text or numeric and each tagged with a number from 0 to 4.
 * It names a name column whose duplicates are refused with the given message, and it links to the
 * fair table.
 */
#include "codes/frmScene.h"

FlatListDescription frmScene::description()
{
    FlatListDescription s;
    s.className = QStringLiteral("frmScene");
    s.caption = QStringLiteral("场馆维护");
    s.table = QStringLiteral("SceneInfo");
    s.codeColumn = QStringLiteral("SceneID");
    s.codeWidth = 4;
    s.gridCaption = QStringLiteral("场馆清单");
    s.venueLayout = true;
    // T and N shorten the kind constants so each field row fits on one line.
    const QString T = kKindText, N = kKindNumeric;
    s.fields = {
        {QStringLiteral("SceneID"), QStringLiteral("代码"), T, 0},
        {QStringLiteral("SceneName"), QStringLiteral("名称"), T, 0},
        {QStringLiteral("Address"), QStringLiteral("地址"), T, 0, true},
        {QStringLiteral("Tel"), QStringLiteral("电话"), T, 1},
        {QStringLiteral("Contactor"), QStringLiteral("联系人"), T, 1},
        {QStringLiteral("SceneNO"), QStringLiteral("场馆号"), T, 1},
        {QStringLiteral("MaxArea"), QStringLiteral("最大面积"), N, 1},
        {QStringLiteral("MaxStationNo"), QStringLiteral("最大展位数"), N, 1},
        {QStringLiteral("Fax"), QStringLiteral("传真"), T, 2},
        {QStringLiteral("Email"), QStringLiteral("电子邮件"), T, 2},
        {QStringLiteral("Ip"), QStringLiteral("网址"), T, 2},
        {QStringLiteral("HighLimit"), QStringLiteral("高限(米)"), N, 3},
        {QStringLiteral("WeightLimit"), QStringLiteral("承重(吨)"), N, 3},
        {QStringLiteral("GateHigh"), QStringLiteral("门高(米)"), N, 3},
        {QStringLiteral("GateWide"), QStringLiteral("门宽(米)"), N, 3},
        {QStringLiteral("Remark"), QStringLiteral("备注"), T, 4, true},
    };
    s.nameColumn = QStringLiteral("SceneName");
    s.nameTakenText = QStringLiteral("场馆姓名不可重复！");
    s.links = {{QStringLiteral("FairInfo"), QString(), QStringLiteral("已有展会与之关联、")}};
    s.confirmText = QStringLiteral("真的要删除当前数据,如果删除系统将同时删除相关展会数据");
    // The other code lists leave both of these settings unset; this list sets them to false.
    s.deleteWhileAddingAbandons = false;
    s.refreshEndsAdding = false;
    return s;
}

frmScene::frmScene(QWidget *parent) : FlatListWindow(description(), parent) {}
