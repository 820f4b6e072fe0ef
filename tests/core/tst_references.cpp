#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/DeclaredSchema.h"
#include "core/Dialect.h"
#include "core/References.h"
#include "core/Sql.h"
#include "core/WriteStep.h"
#include "fairs/GeneratedTables.h"
#include "ui/FieldBinding.h"

#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

// Every stored code that names another row, from the declared list and from the schema
// itself: a column of the schema that holds a code (its name ends in "ID", or it is an
// operator column) and is not its own table's key must be declared, or its row fails. For
// each declared reference a write step writes a row whose code names a row that another
// workstation deletes in a transaction it keeps open while the step waits, then commits: the
// step is refused as stale and nothing is written. The same for an UPDATE that gives the
// column a new code. An UPDATE that writes back the code the row holds is no new reference:
// it is stored although the named row is gone.
namespace {

const QString kType = QStringLiteral("77"); // the activity type whose generated tables the rows use

// A table of the list as it exists in the test database.
QString concrete(const QString &table)
{
    return table.endsWith(QLatin1String("##")) ? table.chopped(2) + kType : table;
}

// Columns that end in "ID" but name their own row, not another table's.
bool ownCode(const QString &table, const QString &column)
{
    static const QStringList own = {QStringLiteral("register.companyid"),      // the organisation itself
                                    QStringLiteral("area.areaid"),             // the node's own code
                                    QStringLiteral("area.areafullid"),
                                    QStringLiteral("sampleclass.sampleclassid"),
                                    QStringLiteral("sampleclass.sampleclassfullid"),
                                    QStringLiteral("tableb##.resourceid"),     // the resource's code at its fair
                                    QStringLiteral("receive.voucherid"),       // numbers typed from the books
                                    QStringLiteral("receive.invoiceid")};
    return own.contains(table + QLatin1Char('.') + column);
}

bool codeColumnName(const QString &column)
{
    return column.endsWith(QLatin1String("id")) || column == QLatin1String("operator") || column == QLatin1String("checker");
}

// The list's name of a table of the database: a generated table of the test type as "tablea##".
QString listName(const QString &table)
{
    const QString t = table.toLower();
    if (t == QStringLiteral("tablea") + kType || t == QStringLiteral("tableb") + kType)
        return t.chopped(2) + QStringLiteral("##");
    return t;
}

const Reference *declaredFor(const QString &table, const QString &column)
{
    for (const Reference &r : References::declared())
        if (r.table == table && r.column == column)
            return &r;
    return nullptr;
}

// Every other column of the table that must hold a value gets one of its own (text: a short
// code no other row holds; otherwise 0); the rest stays Null.
void fillRequired(const QString &table, QVariantMap *row)
{
    static int serial = 0;
    const QSqlDatabase db = dataConnection();
    const QSqlRecord rec = db.record(table.toLower());
    const QSqlIndex key = db.primaryIndex(table.toLower());
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const QString c = f.name().toLower();
        if (row->contains(c) || (f.requiredStatus() != QSqlField::Required && !key.contains(c)))
            continue;
        QString text = QStringLiteral("z") + QString::number(++serial, 36);
        if (f.length() > 0)
            text.truncate(f.length());
        row->insert(c, f.metaType().id() == QMetaType::QString ? QVariant(text) : QVariant(0));
    }
}

SqlStatement insertOf(const QString &table, const QVariantMap &row)
{
    QStringList marks(row.size(), QStringLiteral("?"));
    return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, row.keys().join(u','), marks.join(u',')), row.values()};
}

bool insertRow(const QString &table, QVariantMap row)
{
    fillRequired(table, &row);
    const SqlStatement st = insertOf(table, row);
    const SqlResult r = fxtest::fixtureSql(dataConnection(), st.sql, st.params);
    if (!r)
        qWarning() << "seeding" << table << sqlErrorText(r.error);
    return bool(r);
}

// The row a code of `ref` names: the code, and the match when the list gives one.
QVariantMap namedRow(const Reference &ref, const QString &code, const QString &match)
{
    QVariantMap m{{ref.parentColumn, code}};
    if (!ref.matchColumn.isEmpty())
        m.insert(ref.matchColumn, match);
    return m;
}

// A writing row: each column that holds a code gets one (a column holding parts of codes a
// value whose parts are those codes), built from `seed` so two rows differ; every code but the
// one of `except` gets its named row now.
QVariantMap writingRow(const QString &table, const QString &seed, const Reference *except)
{
    QList<Reference> refs = References::of(concrete(table));
    refs.removeIf([](const Reference &r) { return r.column.isEmpty(); }); // the table's own name
    QVariantMap row;
    QSet<QString> composed;
    for (const Reference &r : refs) {
        if (r.length > 0)
            composed << r.column;
        if (r.matchLength > 0)
            composed << r.matchFrom;
    }
    // A code of two characters fits every code column; a composed value is 20 long.
    const QString long20 = QString(seed + QStringLiteral("0123456789ABCDEF")).left(16) + QStringLiteral("0001");
    int n = 0;
    const auto give = [&](const QString &column) {
        if (!row.contains(column))
            row.insert(column, composed.contains(column) ? long20 : seed.left(1) + QChar(u'a' + n++));
    };
    for (const Reference &r : refs) {
        give(r.column);
        if (!r.matchFrom.isEmpty())
            give(r.matchFrom);
    }
    for (const Reference &r : refs) {
        if (except && r.column == except->column)
            continue;
        const QString value = row.value(r.column).toString();
        const QString match = r.matchColumn.isEmpty() ? QString() : r.matchOf(row.value(r.matchFrom).toString());
        const QString parent = concrete(r.parentTable);
        const RecordSet there = RecordSet::query(dataConnection(),
                                                 QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(parent, r.parentColumn),
                                                 {r.codeOf(value)});
        if (there.isEmpty())
            insertRow(parent, namedRow(r, r.codeOf(value), match));
    }
    fillRequired(concrete(table), &row);
    return row;
}

int count(const SqlStatement &q)
{
    const RecordSet rs = q.query(dataConnection());
    return rs.isEmpty() ? -1 : rs.value(0, 0).toInt();
}

} // namespace

class TestReferences : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb());
        fxtest::signInToSpringFair();
        // The generated tables of one type, as an activity type with resources has them.
        QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Detail, kType).ok());
        QVERIFY(GeneratedTables::generate(dataConnection(), GeneratedTables::Kind::Resource, kType).ok());
    }

    void listIsWellFormed()
    {
        QString fault;
        QVERIFY2(References::wellFormed(&fault), qPrintable(fault));
        QVERIFY(!References::declared().isEmpty());
        // Every name of the list is a table and column of the database.
        const QSqlDatabase db = dataConnection();
        for (const Reference &r : References::declared()) {
            const QString where = r.table + QLatin1Char('.') + r.column;
            if (r.column.isEmpty()) { // a table named after the code
                QVERIFY2(!db.record(concrete(r.table)).isEmpty(), qPrintable(where));
                QVERIFY2(db.record(concrete(r.parentTable)).contains(r.parentColumn), qPrintable(where));
                continue;
            }
            QVERIFY2(db.record(concrete(r.table)).contains(r.column), qPrintable(where));
            QVERIFY2(db.record(concrete(r.parentTable)).contains(r.parentColumn), qPrintable(where));
            if (!r.matchColumn.isEmpty()) {
                QVERIFY2(db.record(concrete(r.parentTable)).contains(r.matchColumn), qPrintable(where));
                QVERIFY2(db.record(concrete(r.table)).contains(r.matchFrom), qPrintable(where));
            }
        }
    }

    // The tables the program declares, compiled in, are the database's: each of its tables but
    // the generated ones is declared, with the database's key, and a column is a whole number
    // or a flag there exactly when it is declared one (what a save's check and statement take
    // from the declaration instead of asking the server).
    void declaredTablesAreTheDatabases()
    {
        QString fault;
        QVERIFY2(declaredschema::wellFormed(&fault), qPrintable(fault));
        const QSqlDatabase db = dataConnection();
        const RecordSet tables = RecordSet::query(db, SqlDialect(db).tableListQuery());
        QVERIFY2(tables.ok(), qPrintable(tables.errorText()));
        int checked = 0;
        for (int t = 0; t < tables.count(); ++t) {
            const QString table = tables.value(t, 0).toString();
            if (table.startsWith(QLatin1String("sqlite_")) || table.compare(concrete(QStringLiteral("tablea##")), Qt::CaseInsensitive) == 0
                || table.compare(concrete(QStringLiteral("tableb##")), Qt::CaseInsensitive) == 0)
                continue;
            QVERIFY2(declaredschema::isDeclared(table), qPrintable(table));
            QStringList key;
            const QSqlIndex index = db.primaryIndex(table);
            for (int i = 0; i < index.count(); ++i)
                key << index.fieldName(i).toLower();
            QCOMPARE(declaredschema::keyColumns(table), key);
            const QSqlRecord rec = db.record(table);
            for (int c = 0; c < rec.count(); ++c) {
                const QString where = table + QLatin1Char('.') + rec.fieldName(c);
                const std::optional<ColumnKind> declared = declaredschema::columnKind(table, rec.fieldName(c));
                QVERIFY2(declared.has_value(), qPrintable(where));
                const ColumnKind actual = columnKindOf(rec.field(c).metaType());
                QVERIFY2((*declared == ColumnKind::Integer) == (actual == ColumnKind::Integer), qPrintable(where));
                QVERIFY2((*declared == ColumnKind::Flag) == (actual == ColumnKind::Flag), qPrintable(where));
                ++checked;
            }
        }
        QVERIFY(checked > 0);
    }

    // One row per stored code: the schema's code columns and the declared references.
    void codeGoneWhileTheStepWaits_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("update");
        // The database is made per test function; the schema's columns are read from a
        // database of their own here.
        TestDb probe;
        QVERIFY(probe.ok());
        QVERIFY(GeneratedTables::generate(probe.db(), GeneratedTables::Kind::Detail, kType).ok());
        QVERIFY(GeneratedTables::generate(probe.db(), GeneratedTables::Kind::Resource, kType).ok());
        QStringList names;
        const QSqlDatabase db = probe.db();
        for (const QString &t : db.tables()) {
            const QString table = listName(t);
            if (table.startsWith(QLatin1String("tablea")) && !table.endsWith(QLatin1String("##")))
                continue;
            const QSqlIndex key = db.primaryIndex(t);
            const QSqlRecord rec = db.record(t);
            for (int i = 0; i < rec.count(); ++i) {
                const QString column = rec.fieldName(i).toLower();
                const bool ownKey = key.count() == 1 && key.fieldName(0).toLower() == column;
                if (codeColumnName(column) && !ownKey && !ownCode(table, column))
                    names << table + QLatin1Char('.') + column;
            }
        }
        for (const Reference &r : References::declared())
            if (!r.column.isEmpty())
                names << r.table + QLatin1Char('.') + r.column;
        names.removeDuplicates();
        names.sort();
        for (const QString &n : std::as_const(names)) {
            const QString table = n.section(u'.', 0, 0);
            const QString column = n.section(u'.', 1);
            QTest::newRow(qPrintable(n + QStringLiteral(" insert"))) << table << column << false;
            QTest::newRow(qPrintable(n + QStringLiteral(" update"))) << table << column << true;
        }
    }

    void codeGoneWhileTheStepWaits()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, update);
        const Reference *ref = declaredFor(table, column);
        if (!ref)
            QFAIL(qPrintable(table + QLatin1Char('.') + column + QStringLiteral(" holds a code that the declared references do not name")));
        const QString child = concrete(ref->table);
        const QString parent = concrete(ref->parentTable);

        // The row before: its codes all named (for an update), then the row as written.
        QVariantMap before = writingRow(table, QStringLiteral("p1"), nullptr);
        if (update)
            QVERIFY(fxtest::fixtureSql(dataConnection(), insertOf(child, before).sql, insertOf(child, before).params));
        QVariantMap row = writingRow(table, QStringLiteral("q2"), ref);
        const QString code = ref->codeOf(row.value(ref->column).toString());
        const QString match = ref->matchColumn.isEmpty() ? QString() : ref->matchOf(row.value(ref->matchFrom).toString());
        QVERIFY(insertRow(parent, namedRow(*ref, code, match)));

        SqlStatement write;
        if (update) {
            // The row written again whole, as a window saves it, with new codes.
            QStringList sets;
            for (const QString &c : row.keys())
                sets << c + QStringLiteral(" = ?");
            write = {QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(child, sets.join(u','), ref->column),
                     row.values() << before.value(ref->column)};
        } else {
            write = insertOf(child, row);
        }
        const int rowsBefore = count({QStringLiteral("SELECT count(*) FROM ") + child});

        QString del = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(parent, ref->parentColumn);
        QVariantList delParams{code};
        if (!ref->matchColumn.isEmpty()) {
            del += QStringLiteral(" AND %1 = ?").arg(ref->matchColumn);
            delParams << match;
        }
        HeldTransaction other(
            *m_db, [=](const QSqlDatabase &con) { return bool(execSql(con, del, delParams)); }, 800);
        QVERIFY2(other.waitBegun(), qPrintable(other.why()));
        WriteStep step(dataConnection());
        step.lock({child});
        step.exec(write, update ? WriteStep::Keyed : WriteStep::Any);
        const WriteStep::Outcome outcome = step.finish();
        QVERIFY2(other.waitEnded(), qPrintable(other.why()));

        QCOMPARE(int(outcome), int(WriteStep::Outcome::Stale));
        // (A tree's row names a row of its own table: that one is gone.)
        QCOMPARE(count({QStringLiteral("SELECT count(*) FROM ") + child}), rowsBefore - (parent == child ? 1 : 0));
        if (update)
            QCOMPARE(count({QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(child, ref->column),
                            {before.value(ref->column)}}),
                     1);
    }

    // A code written back as the row holds it is stored although its row is gone: a receipt
    // of a deleted operator can still be edited.
    void keptCodeIsNoNewReference_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < References::declared().size(); ++i) {
            const Reference &r = References::declared().at(i);
            if (r.column.isEmpty())
                continue;
            QTest::newRow(qPrintable(r.table + QLatin1Char('.') + r.column)) << i;
        }
    }

    void keptCodeIsNoNewReference()
    {
        QFETCH(int, index);
        const Reference &ref = References::declared().at(index);
        const QString child = concrete(ref.table);
        const QVariantMap row = writingRow(ref.table, QStringLiteral("k3"), nullptr);
        QVERIFY(fxtest::fixtureSql(dataConnection(), insertOf(child, row).sql, insertOf(child, row).params));
        const QString code = ref.codeOf(row.value(ref.column).toString());
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(concrete(ref.parentTable), ref.parentColumn),
                        {code}));

        WriteStep step(dataConnection());
        step.lock({child});
        step.exec({QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(child, ref.column),
                   {row.value(ref.column), row.value(ref.column)}},
                  WriteStep::Keyed);
        QCOMPARE(int(step.finish()), int(WriteStep::Outcome::Done));
    }

    // An INSERT ... SELECT writes the codes of the rows it selects: each is required too.
    void insertSelectChecked()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO Company (CompanyID, CompanyName) VALUES ('c1', '甲'), ('c2', '乙')")));
        const auto copy = [](const QString &company) {
            WriteStep step(dataConnection());
            step.lock({QStringLiteral("people")});
            step.exec({QStringLiteral("INSERT INTO people (CompanyID, PeopleID, PeopleName) SELECT CompanyID, ? || CompanyID, "
                                      "'某' FROM Company WHERE CompanyID = ? UNION ALL SELECT ?, 'p9', '某'"),
                       {QStringLiteral("p"), QStringLiteral("c1"), company}});
            return step.finish();
        };
        QCOMPARE(int(copy(QStringLiteral("gone"))), int(WriteStep::Outcome::Stale));
        QCOMPARE(count({QStringLiteral("SELECT count(*) FROM people")}), 0);
        QCOMPARE(int(copy(QStringLiteral("c2"))), int(WriteStep::Outcome::Done));
        QCOMPARE(count({QStringLiteral("SELECT count(*) FROM people")}), 2);
    }

    // A new record's proposed code is past every code that stored rows (or a type's generated
    // tables) still name after their record was deleted: the new record never shows them.
    void proposalPassesCodesStillNamed()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO ActiveClass (ActiveClassID, ActiveClassName) VALUES ('01', '展位')")));
        // Type 77's tables stay after the type is gone (init made them); empty, they are
        // found again by the type given 77.
        QCOMPARE(NextCode(QStringLiteral("ActiveClass"), QStringLiteral("ActiveClassID"), 2), QStringLiteral("02"));
        // A deleted fair's resources in type 77's table: neither code comes again.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO TableB77 (FairID, ResourceID, ResourceName) VALUES ('0042', 'Z01', '展位Z1')")));
        QCOMPARE(NextCode(QStringLiteral("ActiveClass"), QStringLiteral("ActiveClassID"), 2), QStringLiteral("78"));
        QCOMPARE(NextCode(QStringLiteral("FairInfo"), QStringLiteral("FairID"), 4), QStringLiteral("0043"));
        // Codes of another width are no codes of this table.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO TableB77 (FairID, ResourceID, ResourceName) VALUES ('99', 'Z02', '展位Z2')")));
        QCOMPARE(NextCode(QStringLiteral("FairInfo"), QStringLiteral("FairID"), 4), QStringLiteral("0043"));
    }
};

FX_TEST_MAIN(TestReferences)
#include "tst_references.moc"
