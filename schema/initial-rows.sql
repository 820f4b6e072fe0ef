-- Initial rows of a new Fairdex data database.
--
-- Loaded into the SQLite template after template.sql; a new server database
-- receives the same rows by copying the template tables listed in the
-- configuration database (SysTable).  Written to run unchanged on SQLite
-- and PostgreSQL: plain INSERTs with explicit column lists, booleans as
-- TRUE/FALSE, one statement per line.

-- The organisation that owns the data.  A placeholder name until the
-- organisation enters its own details.
INSERT INTO Register (companyID, companyName, bank, account) VALUES ('', '示例展览公司', '', '');

-- The administrator: a director with every right and no password yet, so
-- that the first sign-in to a new database can take place.  It is told
-- apart from other operators by its name.
INSERT INTO Operator (OperatorID, OperatorName, Password, Isdirector, mnusys, mnuSysRegister, mnuSysUser, mnuSysPassword, mnusystemlogin, mnusyssuit, mnuInit, mnuInitActiveClass, mnuInitActive, mnuInitResource, mnuInfo, mnuinfoinvest, mnuAcctFinal, mnuBookProject, mnuinfobookbudget, mnuinfoSampleClass, mnuInfoCompanyClass, mnuinfoCompanyType, mnuInfoBusiness, mnuFair, mnuFairdexLetter, mnuAcctQuery, mnuFairdexPersonal, mnuFairService, mnuInformationResource, mnuFairServiceActive, mnuFairServiceCharge, mnuQueryReport, mnuTotalReport, MnuTotalQuery, mnuFairServiceQuery, MnuResourceQuery, mnuQueryCharge, mnuData, mnuDataBackup, mnuDataRestore, input, checking, finance) VALUES ('01', '管理员', NULL, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE);

-- Field dictionary of the record windows: one row per bound column, in list
-- order.  fieldcode is the column name in upper case; fieldname is the
-- caption of the list column and of the control, and must equal the caption
-- that a window's own fixed list query gives the same column.  allownull is
-- left TRUE where the window runs an emptiness check of its own with its own
-- message; length is the width of text columns (9 for number boxes, 10 for
-- dates, 0 for check boxes).

-- ActiveClass
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveClass', 1, 'ACTIVECLASSID', '代码', TRUE, FALSE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveClass', 2, 'ACTIVECLASSNAME', '名称', FALSE, FALSE, 20);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveClass', 3, 'LIMITED', '是否有限资源', FALSE, TRUE, 0);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveClass', 4, 'REMARK', '备注', FALSE, TRUE, 200);

-- ActiveDef
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 1, 'ACTIVECLASSID', '活动类型代码', FALSE, FALSE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 2, 'FIELDCODE', '字段代码', TRUE, FALSE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 3, 'FIELDNAME', '字段名', FALSE, FALSE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 4, 'DATATYPE', '数据类型', FALSE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 5, 'MAXLENGTH', '长度', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 6, 'ALLOWNULL', '是否可空', FALSE, TRUE, 0);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 7, 'DEFAULTVALUE', '默认值', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('ActiveDef', 8, 'ROWRESOURCE', '行来源', FALSE, TRUE, 20);

-- Resource
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 1, 'ACTIVECLASSID', '活动类型代码', FALSE, FALSE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 2, 'FIELDCODE', '字段代码', TRUE, FALSE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 3, 'FIELDNAME', '字段名', FALSE, FALSE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 4, 'DATATYPE', '数据类型', FALSE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 5, 'MAXLENGTH', '长度', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 6, 'ALLOWNULL', '是否可空', FALSE, TRUE, 0);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Resource', 7, 'DEFAULTVALUE', '默认值', FALSE, TRUE, 100);

-- SceneInfo
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 1, 'SCENEID', '代码', TRUE, FALSE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 2, 'SCENENAME', '名称', FALSE, FALSE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 3, 'ADDRESS', '地址', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 4, 'TEL', '电话', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 5, 'CONTACTOR', '联系人', FALSE, TRUE, 20);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 6, 'SCENENO', '场馆号', FALSE, TRUE, 20);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 7, 'MAXAREA', '最大面积', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 8, 'MAXSTATIONNO', '最大展位数', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 9, 'FAX', '传真', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 10, 'EMAIL', '电子邮件', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 11, 'IP', '网址', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 12, 'HIGHLIMIT', '高限(米)', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 13, 'WEIGHTLIMIT', '承重(吨)', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 14, 'GATEHIGH', '门高(米)', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 15, 'GATEWIDE', '门宽(米)', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SceneInfo', 16, 'REMARK', '备注', FALSE, TRUE, 100);

-- CompanyClass
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('CompanyClass', 1, 'COMPANYCLASSID', '代码', TRUE, FALSE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('CompanyClass', 2, 'COMPANYCLASSNAME', '名称', FALSE, FALSE, 30);

-- Business
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Business', 1, 'BUSINESSID', '代码', TRUE, FALSE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Business', 2, 'BUSINESSNAME', '名称', FALSE, FALSE, 30);

-- FairInfo
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 1, 'FAIRID', '代码', TRUE, FALSE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 2, 'SCENEID', '主场馆', FALSE, TRUE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 3, 'FAIRNAME', '展会名称', FALSE, FALSE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 4, 'DOCNO', '批文号', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 5, 'FAIRDATE', '开始时间', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 6, 'ENDDATE', '结束时间', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 7, 'SETBEGIN', '布展开始', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 8, 'SETEND', '布展结束', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 9, 'CANCELBEGIN', '撤展开始', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 10, 'CANCELEND', '撤展结束', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 11, 'PARTYDATE', '开幕式酒会时间', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 12, 'PARTYADDRESS', '开幕式酒会地点', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 13, 'ADDRESS', '地点', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 14, 'INNERRENT', '室内单位租金', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 15, 'OUTERRENT', '室外单位租金', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 16, 'SUMMARY', '内容', FALSE, TRUE, 2000);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('FairInfo', 17, 'REMARK', '备注', FALSE, TRUE, 200);

-- Receive
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 1, 'RECEIVEID', '收款单号', TRUE, FALSE, 18);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 2, 'COMPANYID', '单位', FALSE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 3, 'RECEIVEDATE', '收款日期', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 4, 'OPERATOR', '操作人', FALSE, TRUE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 5, 'CHECKER', '审核人', FALSE, TRUE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 6, 'FAIRID', '展会代码', FALSE, FALSE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 7, 'CHECKMARK', '审核标记', FALSE, TRUE, 0);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 8, 'VOUCHERID', '会计凭证号', FALSE, TRUE, 20);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 9, 'INVOICEID', '发票号', FALSE, TRUE, 20);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 10, 'INVOICEDATE', '发票日期', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 11, 'RELATIONBILL', '相关单据号', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Receive', 12, 'REMARK', '备注', FALSE, TRUE, 100);

-- Invite
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 1, 'INVITEID', '邀请函序号', TRUE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 2, 'COMPANYID', '单位', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 3, 'INVITEDATE', '寄信日期', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 4, 'PEOPLEID', '人员', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 5, 'RETURNDATE', '回函日期', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 6, 'ISJOIN', '是否参展', FALSE, TRUE, 0);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 7, 'REMARK', '备注', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 8, 'FAIRID', '展会', FALSE, FALSE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Invite', 9, 'OPERATOR', '操作员', FALSE, TRUE, 2);

-- SampleInfo
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 1, 'FAIRID', '展会代码', FALSE, TRUE, 4);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 2, 'COMPANYID', '单位代码', FALSE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 3, 'SAMPLEID', '展品代码', TRUE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 4, 'SAMPLENAME', '展品名称', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 5, 'MODEL', '型号', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 6, 'STANDARD', '规格', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 7, 'SAMPLECLASSID', '展品类别', FALSE, TRUE, 6);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 8, 'BEGINDATE', '进馆开始时间', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 9, 'ENDDATE', '进馆结束时间', FALSE, TRUE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 10, 'NUMBER', '数量', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 11, 'TOTALVALUE', '总价值', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 12, 'TRANSMARK', '运输标志', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 13, 'TRANSEXPLAIN', '运输说明', FALSE, TRUE, 200);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('SampleInfo', 14, 'REMARK', '备注', FALSE, TRUE, 100);

-- Company
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 1, 'COMPANYID', '单位代码', TRUE, FALSE, 10);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 2, 'COMPANYNAME', '单位名称', FALSE, FALSE, 60);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 3, 'COMPANYCLASSID', '单位级别', FALSE, FALSE, 2);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 4, 'AREAID', '地区代码', FALSE, FALSE, 6);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 5, 'ENGNAME', '英文名称', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 6, 'ADDRESS', '地址', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 7, 'POSTCODE', '邮编', FALSE, TRUE, 6);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 8, 'EMAIL', '电子邮件', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 9, 'IP', '网址', FALSE, TRUE, 50);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 10, 'OPERATION', '业务和产品介绍', FALSE, TRUE, 500);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 11, 'STAFFERNO', '职员人数', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 12, 'CAPITAL', '注册资本', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 13, 'TURNOVER', '年营业额', FALSE, TRUE, 9);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 14, 'INTAUT', '国际认证', FALSE, TRUE, 100);
INSERT INTO pub_fieldinfo (tablecode, fieldno, fieldcode, fieldname, primarykey, allownull, length) VALUES ('Company', 15, 'REMARK', '备注', FALSE, TRUE, 100);
