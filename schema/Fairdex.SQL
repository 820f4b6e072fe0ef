-- Fairdex data database, PostgreSQL creation script.
--
-- Runs inside one transaction on a freshly created, empty database; the
-- statements are cut into batches at the separator lines below and sent one
-- batch at a time.  The separator must stand alone on its line, and the two
-- capital letters it is made of must appear nowhere else in this file.
--
-- Identifiers are unquoted on purpose: PostgreSQL folds them to lower case,
-- which is how the program names them in every statement.
-- No rows here: a new database receives its initial rows (field dictionary,
-- organisation, administrator) from the template.
--
-- schema/template.sql is the SQLite twin of this file: same tables, same
-- columns in the same order, same indexes.  Only the declared types differ
-- where the engines differ (dates, pictures).

-- Field dictionary: captions, order, key and nullability of the columns that
-- the record windows bind.
CREATE TABLE pub_fieldinfo (
    tablecode    varchar(50) NOT NULL,
    fieldno      integer NOT NULL,
    fieldcode    varchar(50) NOT NULL,
    fieldname    varchar(50) NOT NULL,
    primarykey   boolean,
    allownull    boolean,
    length       integer,
    PRIMARY KEY (tablecode, fieldcode)
);
GO

-- The organisation that uses this database (exactly one row).
CREATE TABLE Register (
    companyID    varchar(10),
    companyName  varchar(50),
    bank         varchar(25),
    account      varchar(25)
);
GO

-- Operators and their menu rights.  Password holds a salted PBKDF2 hash,
-- hence its width; NULL means "no password".
CREATE TABLE Operator (
    OperatorID              varchar(2) NOT NULL,
    OperatorName            varchar(30),
    Password                varchar(200),
    Isdirector              boolean,
    mnusys                  boolean,
    mnuSysRegister          boolean,
    mnuSysUser              boolean,
    mnuSysPassword          boolean,
    mnusystemlogin          boolean,
    mnusyssuit              boolean,
    mnuInit                 boolean,
    mnuInitActiveClass      boolean,
    mnuInitActive           boolean,
    mnuInitResource         boolean,
    mnuInfo                 boolean,
    mnuinfoinvest           boolean,
    mnuAcctFinal            boolean,
    mnuBookProject          boolean,
    mnuinfobookbudget       boolean,
    mnuinfoSampleClass      boolean,
    mnuInfoCompanyClass     boolean,
    mnuinfoCompanyType      boolean,
    mnuInfoBusiness         boolean,
    mnuFair                 boolean,
    mnuFairdexLetter        boolean,
    mnuAcctQuery            boolean,
    mnuFairdexPersonal      boolean,
    mnuFairService          boolean,
    mnuInformationResource  boolean,
    mnuFairServiceActive    boolean,
    mnuFairServiceCharge    boolean,
    mnuQueryReport          boolean,
    mnuTotalReport          boolean,
    MnuTotalQuery           boolean,
    mnuFairServiceQuery     boolean,
    MnuResourceQuery        boolean,
    mnuQueryCharge          boolean,
    mnuData                 boolean,
    mnuDataBackup           boolean,
    mnuDataRestore          boolean,
    -- Work-role flags kept for the record; nothing reads or writes them.
    -- The second one is called "checking" because CHECK is reserved on
    -- both engines and could not be written unquoted.
    input                   boolean DEFAULT FALSE,
    checking                boolean DEFAULT FALSE,
    finance                 boolean DEFAULT FALSE,
    PRIMARY KEY (OperatorID)
);
GO

-- Region tree.  A row is identified by its full ID (the own IDs of the path,
-- six characters per level); the own ID is unique across the whole tree too,
-- since other tables store it.
CREATE TABLE Area (
    AreaID        varchar(6) NOT NULL,
    AreaName      varchar(30),
    AreaFullName  varchar(500),
    isLeaf        boolean,
    AreaFullID    varchar(240) NOT NULL,
    UpAreaID      varchar(6),
    PRIMARY KEY (AreaFullID)
);
CREATE UNIQUE INDEX ux_area_areaid ON Area (AreaID);
GO

-- Sample-category tree, built like the region tree.
CREATE TABLE SampleClass (
    SampleClassID        varchar(6) NOT NULL,
    SampleClassName      varchar(30),
    SampleClassFullName  varchar(500),
    isLeaf               boolean,
    SampleClassFullID    varchar(240) NOT NULL,
    UpSampleClassID      varchar(6),
    PRIMARY KEY (SampleClassFullID)
);
CREATE UNIQUE INDEX ux_sampleclass_sampleclassid ON SampleClass (SampleClassID);
GO

-- Company-nature tree: the ID is the full code, two characters per level,
-- at most five levels.
CREATE TABLE Type (
    TypeID        varchar(10) NOT NULL,
    TypeName      varchar(30),
    TypeFullName  varchar(200),
    TypeLevel     integer,
    BottomType    boolean,
    PRIMARY KEY (TypeID)
);
GO

-- Venues.
CREATE TABLE SceneInfo (
    SceneID       varchar(4) NOT NULL,
    SceneName     varchar(50),
    Address       varchar(100),
    Tel           varchar(50),
    Contactor     varchar(20),
    SceneNO       varchar(20),
    MaxArea       numeric(12,2),
    MaxStationNo  integer,
    Fax           varchar(50),
    Email         varchar(50),
    Ip            varchar(50),
    HighLimit     numeric(12,2),
    WeightLimit   numeric(12,2),
    GateHigh      numeric(12,2),
    GateWide      numeric(12,2),
    Remark        varchar(100),
    PRIMARY KEY (SceneID)
);
GO

-- Company levels.
CREATE TABLE CompanyClass (
    CompanyClassID    varchar(2) NOT NULL,
    CompanyClassName  varchar(30),
    PRIMARY KEY (CompanyClassID)
);
GO

-- Business natures of people.
CREATE TABLE Business (
    BusinessID    varchar(2) NOT NULL,
    BusinessName  varchar(30),
    PRIMARY KEY (BusinessID)
);
GO

-- Activity types.
CREATE TABLE ActiveClass (
    ActiveClassID    varchar(2) NOT NULL,
    ActiveClassName  varchar(20),
    Limited          boolean,
    Remark           varchar(200),
    PRIMARY KEY (ActiveClassID)
);
GO

-- User-defined fields of the booked activities of each type; each row is a
-- column FieldNNNN of the generated detail table of its type.  Field codes
-- form one sequence over all types.
CREATE TABLE ActiveDef (
    ActiveClassID  varchar(2),
    FieldCode      varchar(4) NOT NULL,
    FieldName      varchar(50),
    DataType       varchar(10),
    MaxLength      integer,
    AllowNull      boolean,
    DefaultValue   varchar(100),
    RowResource    varchar(20),
    PRIMARY KEY (FieldCode)
);
CREATE INDEX ix_activedef_activeclassid ON ActiveDef (ActiveClassID);
GO

-- User-defined fields of the resources of each type (generated resource
-- table of the type).
CREATE TABLE Resource (
    ActiveClassID  varchar(2),
    FieldCode      varchar(4) NOT NULL,
    FieldName      varchar(50),
    DataType       varchar(10),
    MaxLength      integer,
    AllowNull      boolean,
    DefaultValue   varchar(100),
    PRIMARY KEY (FieldCode)
);
CREATE INDEX ix_resource_activeclassid ON Resource (ActiveClassID);
GO

-- Fairs.  FairMark holds the bytes of the logo picture file.
CREATE TABLE FairInfo (
    FairID        varchar(4) NOT NULL,
    FairName      varchar(100),
    DocNo         varchar(50),
    FairDate      date,
    EndDate       date,
    SetBegin      date,
    SetEnd        date,
    CancelBegin   date,
    CancelEnd     date,
    PartyDate     date,
    PartyAddress  varchar(100),
    Address       varchar(100),
    SceneID       varchar(4),
    innerrent     numeric(19,4),
    OuterRent     numeric(19,4),
    Summary       varchar(2000),
    Remark        varchar(200),
    FairMark      bytea,
    PRIMARY KEY (FairID)
);
GO

-- Organisers of a fair: at most one row per fair and company.
CREATE TABLE manageinfo (
    FairID     varchar(4) NOT NULL,
    CompanyID  varchar(10) NOT NULL,
    jointype   varchar(20),
    Remark     varchar(100),
    PRIMARY KEY (FairID, CompanyID)
);
GO

-- Companies.  FairNo (number of fairs taken part in) and ReturnStatus
-- (-1 replied to an invitation of a given fair, 0 not) are working columns
-- that the company filter refreshes before it compares them.
CREATE TABLE Company (
    CompanyID       varchar(10) NOT NULL,
    CompanyName     varchar(60),
    EngName         varchar(100),
    CompanyClassID  varchar(2),
    AreaID          varchar(6),
    Address         varchar(100),
    PostCode        varchar(6),
    Email           varchar(50),
    IP              varchar(50),
    Operation       varchar(500),
    StafferNo       integer,
    Capital         numeric(19,4),
    TurnOver        numeric(19,4),
    IntAut          varchar(100),
    Remark          varchar(100),
    isactive        varchar(1) DEFAULT '1',
    FairNo          integer DEFAULT 0,
    ReturnStatus    integer DEFAULT 0,
    PRIMARY KEY (CompanyID)
);
CREATE INDEX ix_company_companyname ON Company (CompanyName);
GO

-- People of the companies.
CREATE TABLE people (
    CompanyID   varchar(10),
    PeopleID    varchar(10) NOT NULL,
    PeopleName  varchar(20),
    EngName     varchar(20),
    Duty        varchar(20),
    Title       varchar(20),
    HomeTel     varchar(40),
    OfficeTel   varchar(50),
    Fax         varchar(30),
    Email       varchar(40),
    BP          varchar(30),
    Mobile      varchar(20),
    Isleader    boolean,
    Remark      varchar(100),
    IsActive    varchar(1) DEFAULT '1',
    PRIMARY KEY (PeopleID)
);
CREATE INDEX ix_people_companyid ON people (CompanyID);
GO

-- Business natures of each person.
CREATE TABLE peoplebusiness (
    PeopleID    varchar(10) NOT NULL,
    BusinessID  varchar(2) NOT NULL,
    PRIMARY KEY (PeopleID, BusinessID)
);
CREATE INDEX ix_peoplebusiness_businessid ON peoplebusiness (BusinessID);
GO

-- Company natures of each company (full nature codes of any level).
CREATE TABLE companytype (
    CompanyID  varchar(10) NOT NULL,
    TypeID     varchar(50) NOT NULL,
    PRIMARY KEY (CompanyID, TypeID)
);
GO

-- Participation of a company in a fair; the key is company + fair.
CREATE TABLE faircompany (
    FairCompanyID  varchar(14) NOT NULL,
    CompanyID      varchar(10),
    FairID         varchar(4),
    PRIMARY KEY (FairCompanyID)
);
CREATE INDEX ix_faircompany_fairid ON faircompany (FairID);
CREATE INDEX ix_faircompany_companyid ON faircompany (CompanyID);
GO

-- Activities booked by a participant, one per activity type; the key is
-- participation key + type.
CREATE TABLE companyactive (
    CompanyActiveID  varchar(16) NOT NULL,
    ActiveClassID    varchar(2),
    PeopleID         varchar(10),
    FairCompanyID    varchar(14),
    Remark           varchar(100),
    IsCharge         boolean,
    ShouldReceive    numeric(19,4),
    AlreadyReceive   numeric(19,4),
    ConfirmDate      date,
    OperateDate      date,
    Operator         varchar(2),
    PRIMARY KEY (CompanyActiveID)
);
CREATE INDEX ix_companyactive_faircompanyid ON companyactive (FairCompanyID);
CREATE INDEX ix_companyactive_activeclassid ON companyactive (ActiveClassID);
GO

-- Receipt headers; a receipt's amount is the sum of its lines.
CREATE TABLE Receive (
    ReceiveID     varchar(18) NOT NULL,
    CompanyID     varchar(10),
    ReceiveDate   date,
    Operator      varchar(2),
    Checker       varchar(2),
    FairID        varchar(4),
    CheckMark     boolean,
    VoucherID     varchar(20),
    InvoiceID     varchar(20),
    InvoiceDate   date,
    RelationBill  varchar(50),
    Remark        varchar(100),
    PRIMARY KEY (ReceiveID)
);
CREATE INDEX ix_receive_fairid ON Receive (FairID, CompanyID);
GO

-- Receipt lines against company activities.
CREATE TABLE receivedetail (
    ReceiveDetailID  varchar(18) NOT NULL,
    ReceiveID        varchar(18),
    CompanyActiveID  varchar(16),
    MinusShould      numeric(19,4),
    FactReceive      numeric(19,4),
    Remark           varchar(100),
    PRIMARY KEY (ReceiveDetailID)
);
CREATE INDEX ix_receivedetail_receiveid ON receivedetail (ReceiveID);
CREATE INDEX ix_receivedetail_companyactiveid ON receivedetail (CompanyActiveID);
GO

-- Invitation letters.  IsJoin is a whole number (1 takes part, 0 not) so
-- that the largest reply of a company can be taken; a letter without a
-- reply keeps the default.
CREATE TABLE Invite (
    InviteID    varchar(10) NOT NULL,
    CompanyID   varchar(10),
    PeopleID    varchar(10),
    InviteDate  date,
    ReturnDate  date,
    IsJoin      integer DEFAULT 0,
    Remark      varchar(100),
    FairID      varchar(4),
    Operator    varchar(2),
    PRIMARY KEY (InviteID)
);
CREATE INDEX ix_invite_fairid ON Invite (FairID, CompanyID);
GO

-- Samples shown by companies at fairs.
CREATE TABLE SampleInfo (
    FairID         varchar(4),
    CompanyID      varchar(10),
    SampleID       varchar(10) NOT NULL,
    SampleName     varchar(50),
    Model          varchar(50),
    Standard       varchar(50),
    SampleClassID  varchar(6),
    BeginDate      date,
    EndDate        date,
    Number         integer,
    TotalValue     numeric(19,4),
    TransMark      varchar(50),
    TransExplain   varchar(200),
    Remark         varchar(100),
    PRIMARY KEY (SampleID)
);
CREATE INDEX ix_sampleinfo_fairid ON SampleInfo (FairID, CompanyID);
GO

-- Visits of people to fairs.
CREATE TABLE personal (
    FairID       varchar(4) NOT NULL,
    PeopleID     varchar(10) NOT NULL,
    Price        numeric(19,4),
    Remark       varchar(100),
    Operator     varchar(2),
    OperateDate  date,
    PRIMARY KEY (FairID, PeopleID)
);
CREATE INDEX ix_personal_peopleid ON personal (PeopleID);
GO

-- Saved activity reports: the name and the complete SELECT text.
CREATE TABLE queryreport (
    reportname    varchar(100) NOT NULL,
    reportstring  text,
    PRIMARY KEY (reportname)
);
GO
