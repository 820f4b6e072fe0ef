-- Fairdex configuration database (Fairdex.cfg), SQLite source.
--
-- The file lives in the program's home folder and must already exist when
-- the program starts: the program opens it read-write and never creates it.
-- Flags in this database are integers written 1 or 0 and tested "<> 0".

-- Account sets: one row per data database the operators can sign in to.
-- SuitID runs from 1 to the number of rows without gaps and is renumbered
-- after a delete, so it carries no unique key (a renumbering UPDATE would
-- trip over it half-way).  SuitName uniqueness and "at most one default"
-- are kept by the account-set windows.
CREATE TABLE SuitList (
    SuitID         integer NOT NULL,
    SuitName       varchar(20),
    ConnectString  varchar(1000),
    IsConnected    integer DEFAULT 0,
    DBName         varchar(500),
    Driver         varchar(10),
    IsDefault      integer DEFAULT 0,
    IsAccount      integer DEFAULT 0
);

-- Tables whose rows a newly created server data database copies from the
-- template, in the order given here (rows are read back in insertion order,
-- so the table has deliberately no key or index that could reorder a scan).
CREATE TABLE SysTable (
    TableName  varchar(50) NOT NULL
);

INSERT INTO SysTable (TableName) VALUES ('pub_fieldinfo');
INSERT INTO SysTable (TableName) VALUES ('Register');
INSERT INTO SysTable (TableName) VALUES ('Operator');
