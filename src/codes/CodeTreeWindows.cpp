// Regions, sample categories and company natures: one code-tree window, three descriptions.
#include "codes/CodeTreeWindows.h"

#include "ui/WindowHost.h"

// Sets every field the region window reads; sampleClassTreeDescription starts from a copy of this
// result, so a field changed here reaches sample categories too unless that function assigns it
// again.
CodeTreeDescription areaTreeDescription()
{
    CodeTreeDescription s;
    s.className = QStringLiteral("frmArea");
    s.caption = QStringLiteral("地区维护");
    s.designSize = QSize(11880, 7785);
    s.treeSize = QSize(5205, 6825);
    s.treeLeft = 300;
    // AreaID and UpAreaID are a node's own ID and its parent's; moveSubtree writes the target's
    // own ID into the moved node's parent column.
    s.table.table = QStringLiteral("Area");
    s.table.codeCol = QStringLiteral("AreaFullID");
    s.table.nameCol = QStringLiteral("AreaName");
    s.table.fullNameCol = QStringLiteral("AreaFullName");
    s.table.leafCol = QStringLiteral("isLeaf");
    s.table.ownIdCol = QStringLiteral("AreaID");
    s.table.parentCol = QStringLiteral("UpAreaID");
    // Each level adds six characters to the full code, and moveSubtree keeps a moved node's last
    // six, so "000001000002" moved under "000003" becomes "000003000002".
    s.table.segment = 6;
    s.rootText = QStringLiteral("地区汇总");
    s.newCode = CodeTreeDescription::NewCode::LargestPlusOne;
    s.codeBox = QStringLiteral("txtAreaFullID");
    s.nameBox = QStringLiteral("txtAreaName");
    s.fullNameBox = QStringLiteral("txtAreaFullName");
    s.ownIdBox = QStringLiteral("txtThisID");
    s.parentBox = QStringLiteral("txtUpID");
    s.leafCheck = QStringLiteral("chkIsLeaf");
    s.leafCaption = QStringLiteral("本控件不可见");
    s.ownIdLabel = QStringLiteral("地区代码");
    s.nameLabel = QStringLiteral("地区名称");
    s.parentLabel = QStringLiteral("上级地区");
    s.fullNameLabel = QStringLiteral("地区全称");
    s.codeLabel = QStringLiteral("地区全码");
    s.msgCodeEmpty = QStringLiteral("地区代码不能为空！");
    s.msgCodeLength = QStringLiteral("地区代码字符长度不正确！");
    s.msgNameEmpty = QStringLiteral("地区名称不能为空！");
    s.msgCodeDup = QStringLiteral("地区代码重复！");
    s.msgCodeLonger = QStringLiteral("地区代码位数不正确，您可能把原代码改长了！");
    s.msgFullNameDup = QStringLiteral("地区全称重复！");
    // A delete is refused while rows of company match the region through AreaID.
    s.linkTable = QStringLiteral("company");
    s.linkCol = QStringLiteral("AreaID");
    s.linkReason = QStringLiteral("已有单位与之关联、");
    s.msgHasChildren = QStringLiteral("该地区有下级地区，不能直接删除，请先删除其所有的下级地区！");
    s.msgConfirmDelete = QStringLiteral("真的要删除该地区吗？");
    // Ordering by the full code lists each region after its parent, because a parent's full code
    // is a prefix of every child's.
    s.printQuery = QStringLiteral("SELECT AreaFullID AS \"地区编码\",AreaName AS \"地区名称\" FROM Area ORDER BY AreaFullID");
    s.printTitle = QStringLiteral("地区清单");
    s.commandPlace = QStringLiteral("032");
    s.treeKeyPlace = QStringLiteral("034");
    s.nameTypedPlace = QStringLiteral("037");
    return s;
}

CodeTreeDescription sampleClassTreeDescription()
{
    // The copy keeps the region window's tree size and position, leaf column and check box,
    // six-character segment, new-code rule and own-ID and parent boxes; only the fields assigned
    // below differ.
    CodeTreeDescription s = areaTreeDescription();
    s.className = QStringLiteral("frmSampleClass");
    s.caption = QStringLiteral("展品类别");
    s.designSize = QSize(11595, 8025);
    s.table.table = QStringLiteral("SampleClass");
    s.table.codeCol = QStringLiteral("SampleClassFullID");
    s.table.nameCol = QStringLiteral("SampleClassName");
    s.table.fullNameCol = QStringLiteral("SampleClassFullName");
    s.table.ownIdCol = QStringLiteral("SampleClassID");
    s.table.parentCol = QStringLiteral("UpSampleClassID");
    s.rootText = QStringLiteral("展品类别汇总");
    s.codeBox = QStringLiteral("txtSampleClassFullID");
    s.nameBox = QStringLiteral("txtSampleClassName");
    s.fullNameBox = QStringLiteral("txtSampleClassFullName");
    s.ownIdLabel = QStringLiteral("展品类别代码");
    s.nameLabel = QStringLiteral("展品类别名称");
    s.parentLabel = QStringLiteral("上级类别");
    s.fullNameLabel = QStringLiteral("类别全称");
    s.codeLabel = QStringLiteral("类别全码");
    s.msgCodeEmpty = QStringLiteral("展品类别代码不能为空！");
    s.msgCodeLength = QStringLiteral("展品类别代码字符长度不正确！");
    s.msgNameEmpty = QStringLiteral("展品类别名称不能为空！");
    s.msgCodeDup = QStringLiteral("展品类别代码重复！");
    s.msgCodeLonger = QStringLiteral("展品类别代码位数不正确，您可能把原代码改长了！");
    s.msgFullNameDup = QStringLiteral("展品类别全称重复！");
    s.linkTable = QStringLiteral("sampleinfo");
    s.linkCol = QStringLiteral("sampleclassID");
    s.linkReason = QStringLiteral("已有展品与之关联、");
    s.msgHasChildren = QStringLiteral("该展品类别有下级展品类别，不能直接删除，请先删除其所有的下级展品类别！");
    s.msgConfirmDelete = QStringLiteral("真的要删除该展品类别吗？");
    s.printQuery = QStringLiteral("SELECT SampleClassFullID AS \"展品类别编码\",SampleClassName AS \"展品类别名称\" "
                                  "FROM SampleClass ORDER BY SampleClassFullID");
    s.printTitle = QStringLiteral("展品类别清单");
    s.commandPlace = QStringLiteral("050 数据中可能出现不可识别的字符，或");
    s.treeKeyPlace = QStringLiteral("052");
    // Only sample categories set treeMousePlace; the other two descriptions leave it as the struct
    // sets it.
    s.treeMousePlace = QStringLiteral("053");
    s.nameTypedPlace = QStringLiteral("055");
    return s;
}

CodeTreeDescription companyTypeTreeDescription()
{
    // Built from an empty description, not from the region one: no own-ID or parent column is set,
    // so moveSubtree skips the parent-ID update and reads an empty text as the target's own ID.
    CodeTreeDescription s;
    s.className = QStringLiteral("frmCompanyType");
    s.caption = QStringLiteral("单位属性");
    s.designSize = QSize(9800, 5900);
    s.treeSize = QSize(5715, 5205);
    s.treeLeft = 30;
    s.table.table = QStringLiteral("Type");
    s.table.codeCol = QStringLiteral("TypeID");
    s.table.nameCol = QStringLiteral("TypeName");
    s.table.fullNameCol = QStringLiteral("TypeFullName");
    s.table.leafCol = QStringLiteral("BottomType");
    // moveSubtree recomputes this column as code length divided by segment, so a moved node coded
    // "0302" gets level 2.
    s.table.levelCol = QStringLiteral("TypeLevel");
    // Moving "0102", whose deepest row is "01020304", under "0305" gives (8 - 4 + 4) / 2 + 1 = 5
    // levels in moveSubtree, which is allowed; one more level would make it TooDeep.
    s.table.segment = 2;
    s.table.maxDepth = 5;
    // The natures that companies hold follow a recode or a move of their nature.
    s.table.followTable = QStringLiteral("companytype");
    // moveSubtree rewrites TypeID in companytype with the same prefix swap as the tree: moving
    // "0102" under "03" turns "0102" into "0302" and "010205" into "030205".
    s.table.followCol = QStringLiteral("TypeID");
    s.rootText = QStringLiteral("单位性质汇总");
    s.newCode = CodeTreeDescription::NewCode::LowestFreeChild;
    // Only company natures set codeEditable, saveIgnoresRoot and saveSkipsUnchanged; the other two
    // descriptions leave them as the struct sets them.
    s.codeEditable = true;
    s.codeBox = QStringLiteral("txtTypeID");
    s.nameBox = QStringLiteral("txtTypeName");
    s.fullNameBox = QStringLiteral("txtTypeFullName");
    s.levelBox = QStringLiteral("txtTypelevel");
    s.leafCheck = QStringLiteral("chkBottomType");
    s.leafCaption = QStringLiteral("是否底级性质");
    s.codeLabel = QStringLiteral("性质代码");
    s.nameLabel = QStringLiteral("性质名称");
    s.fullNameLabel = QStringLiteral("性质全称");
    s.levelLabel = QStringLiteral("性质级次");
    s.frameCaption = QStringLiteral("其他信息");
    s.msgCodeEmpty = QStringLiteral("单位性质代码不能为空！");
    s.msgCodeLength = QStringLiteral("单位性质代码字符长度不正确！");
    s.msgNameEmpty = QStringLiteral("单位性质名称不能为空！");
    s.msgCodeDup = QStringLiteral("单位性质代码重复！");
    s.msgCodeLonger = QStringLiteral("单位性质代码位数不正确，您可能把原代码改长了！");
    s.msgFullNameDup = QStringLiteral("单位性质全称重复！");
    // A nature that companies hold cannot be deleted.
    s.linkTable = QStringLiteral("companytype");
    s.linkCol = QStringLiteral("TypeID");
    s.linkReason = QStringLiteral("已有单位与之关联、");
    s.msgHasChildren = QStringLiteral("该单位性质有下级单位性质，不能直接删除，请先删除其所有的下级单位性质！");
    s.msgConfirmDelete = QStringLiteral("真的要删除该单位性质吗？");
    s.printQuery = QStringLiteral("SELECT Typeid AS \"单位性质编码\",TypeName AS \"单位性质名称\" FROM Type ORDER BY Typeid");
    s.printTitle = QStringLiteral("单位性质清单");
    s.hint = QStringLiteral("对单位性质编码进行增加、删除、修改");
    s.saveIgnoresRoot = true;
    s.saveSkipsUnchanged = true;
    return s;
}

// Each key is the className that its window's description sets.
void registerCodeTreeWindows()
{
    registerWindow(QStringLiteral("frmArea"), [] { return new frmArea; });
    registerWindow(QStringLiteral("frmSampleClass"), [] { return new frmSampleClass; });
    registerWindow(QStringLiteral("frmCompanyType"), [] { return new frmCompanyType; });
}
