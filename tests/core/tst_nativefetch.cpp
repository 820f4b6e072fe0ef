#include "support/FxTest.h"
#include "support/TestDb.h"

#include "core/Dialect.h"
#include "core/Money.h"
#include "core/NativeFetch.h"
#include "core/Sql.h"
#include "ui/GridModel.h"


// Record sets read large results through the engine's own client library; every awkward cell
// must come out exactly as the Qt driver gives it, and show the same in a grid.
class TestNativeFetch : public FxTestCase
{
    Q_OBJECT
private:
    static RecordSet read(const QSqlDatabase &db, const QString &sql, bool native)
    {
        nativefetch::setEnabled(native);
        RecordSet rs = RecordSet::query(db, sql);
        nativefetch::setEnabled(true);
        return rs;
    }

    // The numbers 1 to count as a table of one column g, on either engine.
    static QString series(const TestDb &db, int count)
    {
        return db.isPostgres()
            ? QStringLiteral("generate_series(1, %1) g").arg(count)
            : QStringLiteral("(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) SELECT g FROM s)")
                  .arg(count);
    }

private slots:
    void awkwardCells_data()
    {
        // Column type on SQLite, on PostgreSQL, the value bound into it, the column's kind as
        // a window sets it (Text: as the record set reports it), the text a grid shows.
        QTest::addColumn<QString>("sqliteType");
        QTest::addColumn<QString>("pgType");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        const int asReported = -1;
        QTest::newRow("null text") << "varchar(20)" << "varchar(20)" << QVariant(QMetaType::fromType<QString>())
                                   << asReported << QString();
        QTest::newRow("empty text") << "varchar(20)" << "varchar(20)" << QVariant(QString(""))
                                    << asReported << QString();
        QTest::newRow("4-byte character") << "varchar(20)" << "varchar(20)"
                                          << QVariant(QStringLiteral("单位\U00020BB7\U0001F600"))
                                          << asReported << QStringLiteral("单位\U00020BB7\U0001F600");
        // The largest amount the program's money type holds (ten-thousandths in 64 bits).
        QTest::newRow("largest money") << "numeric(19,4)" << "numeric(19,4)"
                                       << QVariant(QStringLiteral("922337203685477.5807")) << int(ColumnKind::Money)
                                       << QStringLiteral("922,337,203,685,477.58");
        QTest::newRow("negative money") << "numeric(19,4)" << "numeric(19,4)" << QVariant(QStringLiteral("-1234.5"))
                                        << int(ColumnKind::Money) << QStringLiteral("-1,234.50");
        QTest::newRow("whole number") << "integer" << "integer" << QVariant(2147483647) << asReported
                                      << QStringLiteral("2147483647");
        QTest::newRow("large number") << "bigint" << "bigint" << QVariant(qint64(9007199254740993LL)) << asReported
                                      << QStringLiteral("9007199254740993");
        QTest::newRow("date") << "varchar(10)" << "date" << QVariant(QDate(2024, 2, 29)) << int(ColumnKind::Date)
                              << QStringLiteral("2024-02-29");
        QTest::newRow("blob") << "blob" << "bytea" << QVariant(QByteArray("\0\xff\\'x", 5)) << asReported
                              << QVariant(QByteArray("\0\xff\\'x", 5)).toString();
        QTest::newRow("largest integer") << "bigint" << "bigint" << QVariant(qint64(9223372036854775807LL)) << asReported
                                         << QStringLiteral("9223372036854775807");
        QTest::newRow("smallest integer") << "bigint" << "bigint" << QVariant(qint64(-9223372036854775807LL - 1))
                                          << asReported << QStringLiteral("-9223372036854775808");
        QTest::newRow("float") << "double precision" << "double precision" << QVariant(1.0 / 3.0) << asReported
                               << QStringLiteral("0.3333333333");
        QTest::newRow("negative float") << "double precision" << "double precision" << QVariant(-98765.4321)
                                        << asReported << QStringLiteral("-98765.4321");
        QTest::newRow("long text") << "varchar(600)" << "varchar(600)"
                                   << QVariant(QString(40, u'x') + QStringLiteral("单位").repeated(200)) << asReported
                                   << QString(40, u'x') + QStringLiteral("单位").repeated(200);
        QTest::newRow("true") << "boolean" << "boolean" << QVariant(true) << int(ColumnKind::Flag)
                              << QStringLiteral("True");
        QTest::newRow("false") << "boolean" << "boolean" << QVariant(false) << int(ColumnKind::Flag)
                               << QStringLiteral("False");
    }
    void awkwardCells()
    {
        QFETCH(QString, sqliteType);
        QFETCH(QString, pgType);
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const bool pg = db.isPostgres();
        QVERIFY(nativefetch::available(db.db())); // else both reads below go through Qt
        QVERIFY(execSql(db.db(), QStringLiteral("CREATE TEMP TABLE t (k integer, v %1)").arg(pg ? pgType : sqliteType)));
        QVariant stored = value;
        if (value.typeId() == QMetaType::QDate)
            stored = dateParam(db.db(), value.toDate());
        // The value, then a Null and the value again: a run down a column must not share a Null.
        // Then rows of other values, enough to fill several chunks of the store, and the value
        // once more on the last row, so that a wrong offset anywhere shows.
        const SqlResult in = execSql(db.db(), QStringLiteral("INSERT INTO t VALUES (1, ?), (2, NULL), (3, ?)"), {stored, stored});
        QVERIFY2(in, qPrintable(in.errorText()));
        const int last = 3000;
        QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO t SELECT g + 3, NULL FROM %1").arg(series(db, last - 4))));
        QVERIFY(execSql(db.db(), QStringLiteral("INSERT INTO t VALUES (?, ?)"), {last, stored}));
        const QString sql = QStringLiteral("SELECT v, k, 'after ' || k AS a FROM t ORDER BY k");

        const RecordSet native = read(db.db(), sql, true);
        const RecordSet driver = read(db.db(), sql, false);
        QVERIFY2(native.ok(), qPrintable(native.errorText()));
        QVERIFY2(driver.ok(), qPrintable(driver.errorText()));
        QCOMPARE(native.columns(), driver.columns());
        QCOMPARE(native.count(), last);
        QCOMPARE(driver.count(), last);
        for (int c = 0; c < native.columnCount(); ++c)
            QCOMPARE(int(native.kind(c)), int(driver.kind(c)));
        // Every row through the store (a row that straddles two of its chunks included), and
        // some through a row view of it and a grid that shares its cells.
        for (int r = 0; r < last; ++r) {
            for (int c = 0; c < 3; ++c) {
                const QVariant a = native.value(r, c), b = driver.value(r, c);
                if (a.metaType() != b.metaType() || a.isNull() != b.isNull() || a != b)
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 / %4").arg(r).arg(c).arg(a.toString(), b.toString())));
            }
        }
        GridModel grid;
        grid.setRecordSet(native);
        QCOMPARE(grid.rowCount(), last);
        for (int r : {0, 1, 2, 3, last / 2, last - 1}) {
            for (int c = 0; c < 3; ++c) {
                const QVariant b = driver.value(r, c);
                for (const QVariant &a : {native.value(r, c), native.rows().at(r).at(c), grid.cell(r, c)}) {
                    QCOMPARE(a.metaType(), b.metaType());
                    QCOMPARE(a.isNull(), b.isNull());
                    QCOMPARE(a, b);
                    if (a.typeId() == QMetaType::QString)
                        QCOMPARE(a.toString().isNull(), b.toString().isNull());
                }
            }
        }
        QVERIFY(native.value(1, 0).isNull());
        QCOMPARE(native.value(0, 0).isNull(), value.isNull());
        // SQLite keeps a decimal as a binary float: beyond 15 digits it cannot hold the amount
        // at all, whichever way it is read.
        if (!pg && QTest::currentDataTag() == QLatin1String("largest money"))
            return;
        const ColumnKind k = kind < 0 ? native.kind(0) : ColumnKind(kind);
        QCOMPARE(GridModel::displayText(native.value(0, 0), k), shown);
        QCOMPARE(GridModel::displayText(native.value(2, 0), k), shown);
        QCOMPARE(GridModel::displayText(native.value(last - 1, 0), k), shown);
        if (value.typeId() == QMetaType::QByteArray)
            QCOMPARE(native.value(0, 0).toByteArray(), value.toByteArray());
        if (kind == int(ColumnKind::Money))
            QCOMPARE(Money::fromVariant(native.value(0, 0)), Money::fromVariant(value));
    }

    void boundValues_data()
    {
        // A value of each kind the program binds, and the awkward ones: bound natively it must
        // reach SQLite as the driver binds it (the same storage class and the same bytes).
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no value") << QVariant();
        QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("text") << QVariant(QStringLiteral("单位 O'Brien \U00020BB7"));
        QTest::newRow("whole number") << QVariant(-42);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("unsigned") << QVariant(4000000000u);
        QTest::newRow("large number") << QVariant(qint64(-9223372036854775807LL - 1));
        QTest::newRow("unsigned large number") << QVariant(quint64(18446744073709551615ULL));
        QTest::newRow("float") << QVariant(1.0 / 3.0);
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29));
        QTest::newRow("no date") << QVariant(QDate());
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 250)));
        QTest::newRow("time") << QVariant(QTime(1, 2, 3, 4));
        QTest::newRow("bytes") << QVariant(QByteArray("\0\xff'", 3));
        QTest::newRow("empty bytes") << QVariant(QByteArray(""));
        QTest::newRow("null bytes") << QVariant(QByteArray());
    }
    void boundValues()
    {
        QFETCH(QVariant, value);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        if (db.isPostgres())
            QSKIP("PostgreSQL reads are sent as texts the server types itself; SQLite binds each value's own type");
        const QString sql = QStringLiteral("SELECT typeof(?) AS t, quote(?) AS q, ? AS v");
        const QVariantList params{value, value, value};
        RecordSet runs[2];
        for (const bool native : {true, false}) {
            nativefetch::setEnabled(native);
            // Twice each: the second run is that of a statement kept from the first.
            for (int i = 0; i < 2; ++i)
                runs[native ? 0 : 1] = RecordSet::query(db.db(), sql, params);
            nativefetch::setEnabled(true);
        }
        for (const RecordSet &rs : runs)
            QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(runs[0].columns(), runs[1].columns());
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(runs[0].value(0, c).metaType(), runs[1].value(0, c).metaType());
            QCOMPARE(runs[0].value(0, c).isNull(), runs[1].value(0, c).isNull());
            QCOMPARE(runs[0].value(0, c), runs[1].value(0, c));
            QCOMPARE(int(runs[0].kind(c)), int(runs[1].kind(c)));
        }
    }

    void texts_data()
    {
        // Bytes stored as text (SQLite keeps any bytes, and files written by other tools may
        // hold broken sequences); the native read must give what the driver gives for them,
        // whichever row they stand in.
        QTest::addColumn<QByteArray>("bytes");
        const auto row = [](const char *tag, const char *hex) { QTest::newRow(tag) << QByteArray::fromHex(hex); };
        row("ascii", "436f6d70616e79203132333435");
        row("long ascii then chinese", "303132333435363738396162636465666768696a20e58d95e4bd8d");
        row("4-byte character", "f0a0aeb778f09f9880");
        row("two-byte", "636166c3a9");
        row("byte-order mark", "efbbbf616263");
        row("cut sequence", "6162e58d");
        row("stray bytes", "61ff628063");
        row("overlong", "c080e08080");
        row("surrogate", "eda0807a");
        row("noncharacter", "efbfbef48fbfbf");
        row("other noncharacter", "efb7906162");
        row("beyond unicode", "f4908080");
        row("five-byte form", "f888808080");
        QTest::newRow("long text") << QByteArray(2000, 'x') + QByteArray::fromHex("e4b89a");
        QTest::newRow("long broken text") << QByteArray(2000, 'x') + QByteArray::fromHex("e4b8ff");
    }
    void texts()
    {
        QFETCH(QByteArray, bytes);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        if (db.isPostgres())
            QSKIP("PostgreSQL keeps only well-formed UTF-8 in a text");
        // The bytes in the first row (which the driver has read through SQLite's own UTF-16
        // conversion before the rows are handed over), then a plain row, the bytes on two more
        // rows, and a Null: each row as the driver reads it, a repeat shared, a Null apart.
        const QString sql = QStringLiteral("SELECT t FROM (SELECT 0 AS k, CAST(X'%1' AS TEXT) AS t UNION ALL SELECT 1, 'plain' "
                                           "UNION ALL SELECT g, CAST(X'%1' AS TEXT) FROM (SELECT 2 AS g UNION ALL SELECT 3) "
                                           "UNION ALL SELECT 4, NULL) ORDER BY k")
                                .arg(QString::fromLatin1(bytes.toHex()));
        const RecordSet native = read(db.db(), sql, true);
        const RecordSet driver = read(db.db(), sql, false);
        QVERIFY2(native.ok(), qPrintable(native.errorText()));
        QVERIFY2(driver.ok(), qPrintable(driver.errorText()));
        QCOMPARE(native.count(), 5);
        QCOMPARE(driver.count(), 5);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(native.value(r, 0).toString(), driver.value(r, 0).toString());
        QCOMPARE(native.value(1, 0).toString(), QStringLiteral("plain"));
        QCOMPARE(native.value(3, 0).toString(), native.value(0, 0).toString());
        QVERIFY(!native.value(0, 0).toString().isEmpty());
        QVERIFY(native.value(4, 0).isNull());
    }

    void textsOutliveTheirResult()
    {
        // Texts of a large result share storage; each one must stay whole and its own after the
        // result is gone and when another is changed.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QStringList kept;
        {
            const RecordSet rs = read(db.db(), QStringLiteral("SELECT '单位 ' || g AS n, 'Name ' || g AS e FROM %1 ORDER BY g").arg(series(db, 5000)), true);
            QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
            QCOMPARE(rs.count(), 5000);
            for (int r : {0, 1, 2499, 4999})
                kept << rs.value(r, 0).toString() << rs.value(r, 1).toString();
        }
        kept[0].append(QStringLiteral(" and more"));
        kept[2][0] = u'X';
        QCOMPARE(kept, QStringList({"单位 1 and more", "Name 1", "X位 2", "Name 2", "单位 2500", "Name 2500", "单位 5000",
                                    "Name 5000"}));
        for (const QString &t : std::as_const(kept))
            QCOMPARE(t.utf16()[t.size()], u'\0');
    }

    void largeResultsMatchTheDriver()
    {
        // A large result is read in slices of rows at once: every cell must still land on its
        // own row and column, the slices' edges included, with Null and '' apart.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QString sql = QStringLiteral(
            "SELECT g, '单位 ' || g AS n, CASE WHEN g % 7 = 0 THEN NULL ELSE g * 1.5 END AS m, "
            "CASE g % 3 WHEN 0 THEN '' WHEN 1 THEN NULL ELSE 'x' END AS e, %2 AS f FROM %1 ORDER BY g")
                                .arg(series(db, 40001), db.isPostgres() ? QStringLiteral("g % 2 = 0") : QStringLiteral("g % 2"));
        const RecordSet native = read(db.db(), sql, true);
        const RecordSet driver = read(db.db(), sql, false);
        QVERIFY2(native.ok(), qPrintable(native.errorText()));
        QCOMPARE(native.count(), 40001);
        QCOMPARE(driver.count(), 40001);
        QCOMPARE(native.value(40000, 1).toString(), QStringLiteral("单位 40001"));
        QString first;
        int mismatches = 0;
        for (int r = 0; r < native.count(); ++r)
            for (int c = 0; c < native.columnCount(); ++c) {
                const QVariant a = native.value(r, c), b = driver.value(r, c);
                if (a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b
                    && (a.typeId() != QMetaType::QString || a.toString().isNull() == b.toString().isNull()))
                    continue;
                if (mismatches++ == 0)
                    first = QStringLiteral("row %1 column %2: %3 / %4").arg(r).arg(c).arg(a.toString(), b.toString());
            }
        QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("%1 cells differ, first %2").arg(mismatches).arg(first)));
    }

    void budgets_data()
    {
        // Rows allowed, bytes allowed, whether the read of 40001 rows passes; a read held to a
        // budget reads on PostgreSQL one row at a time and must give the same cells.
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("passes");
        QTest::newRow("within both") << qint64(40001) << (qint64(1) << 30) << true;
        QTest::newRow("one row too many") << qint64(40000) << (qint64(1) << 30) << false;
        QTest::newRow("too many bytes") << qint64(1000000) << qint64(1000000) << false;
    }
    void budgets()
    {
        QFETCH(qint64, rows);
        QFETCH(qint64, bytes);
        QFETCH(bool, passes);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QString sql = QStringLiteral("SELECT g, '单位 ' || g AS n, CASE WHEN g % 3 = 0 THEN NULL ELSE g * 1.5 END AS m "
                                           "FROM %1 ORDER BY g")
                                .arg(series(db, 40001));
        const RecordSet driver = read(db.db(), sql, false);
        QVERIFY2(driver.ok(), qPrintable(driver.errorText()));
        RecordSet native;
        {
            nativefetch::Budget budget(rows, bytes);
            native = RecordSet::query(db.db(), sql);
            QCOMPARE(budget.exceeded(), !passes);
        }
        QCOMPARE(native.ok(), passes);
        if (!passes) {
            QVERIFY(native.isEmpty());
            // The connection is free again at once: the stopped result left nothing behind.
            const RecordSet next = RecordSet::query(db.db(), QStringLiteral("SELECT 7"));
            QVERIFY2(next.ok(), qPrintable(next.errorText()));
            QCOMPARE(next.value(0, 0).toInt(), 7);
            return;
        }
        QCOMPARE(native.columns(), driver.columns());
        QCOMPARE(native.count(), driver.count());
        for (int c = 0; c < native.columnCount(); ++c)
            QCOMPARE(int(native.kind(c)), int(driver.kind(c)));
        QVERIFY(native.rows() == driver.rows());
    }

    // A text read as it is written has no values: its "?" is its own, inside a literal or as
    // an operator, and the rows come through the program's reader under the budget, never
    // through the driver's reading of the whole result.
    void textsAsWritten_data()
    {
        QTest::addColumn<QString>("engine"); // "" both
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value"); // of the first cell
        QTest::newRow("a ? in a literal") << "" << "SELECT '?' AS q, 1 AS n" << "?";
        QTest::newRow("a ? in a quoted name") << "" << "SELECT 'x' AS \"?\"" << "x";
        QTest::newRow("a ? in a dollar-quoted literal") << "pg" << "SELECT $$?$$ AS q" << "?";
        QTest::newRow("the jsonb operator ?") << "pg" << "SELECT '{\"a\": 1}'::jsonb ? 'a' AS q" << "true";
    }
    void textsAsWritten()
    {
        QFETCH(QString, engine);
        QFETCH(QString, sql);
        QFETCH(QString, value);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        if (engine == QLatin1String("pg") && !db.isPostgres())
            QSKIP("the server's own syntax");
        {
            nativefetch::Budget budget(10, 1 << 20);
            const RecordSet rs = RecordSet::queryAsWritten(db.db(), sql);
            QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
            QCOMPARE(rs.value(0, 0).toString(), value);
            QCOMPARE(budget.rows(), 1);
        }
        // Without the program's reader the text is not run at all.
        nativefetch::setEnabled(false);
        const RecordSet rs = RecordSet::queryAsWritten(db.db(), sql);
        nativefetch::setEnabled(true);
        QVERIFY(!rs.ok());
    }

    void readRunsOutOfMemory()
    {
        // A read that finds no memory for its rows part way (its first chunk, a later one) ends
        // with an error, not the program, and leaves the next read whole: every row where it
        // belongs, the edges of the row index's blocks included.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const int n = 300000;
        const QString sql = QStringLiteral("SELECT g, 'Name ' || g AS n FROM %1 ORDER BY g").arg(series(db, n));
        for (int chunk : {0, 5}) {
            nativefetch::failAllocationForTest(chunk);
            const RecordSet failed = RecordSet::query(db.db(), sql);
            nativefetch::failAllocationForTest(-1);
            QVERIFY(!failed.ok());
            QVERIFY(nativefetch::isOutOfMemory(failed.error()));
            QVERIFY(failed.isEmpty());
        }
        const RecordSet whole = RecordSet::query(db.db(), sql);
        QVERIFY2(whole.ok(), qPrintable(whole.errorText()));
        QCOMPARE(whole.count(), n);
        for (int row : {0, 15, 16, 47, 48, 16383, 32751, 32752, 32753, 294895, 294896, n - 1})
            QCOMPARE(whole.value(row, 1).toString(), QStringLiteral("Name %1").arg(row + 1));
    }

    void largeResultsHoldLittleMoreThanTheirText()
    {
        // A large list keeps its cells in little more memory than their text: not a QVariant
        // and an allocation per cell, which cost several times the text before anything shows.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const int n = 100000;
        // Columns much like the company list's: names, addresses, numbers, codes, empty cells.
        const QString sql = QStringLiteral("SELECT '上海展览服务有限公司 ' || g AS n, 'No. ' || g || ' Garden Road, Pudong' AS a, "
                                           "'City' AS c, 'Contact person ' || g AS p, '021-' || (g + 5550000) AS t, "
                                           "'sales' || g || '@example.com' AS m, NULL AS z, '' AS e FROM %1 ORDER BY g")
                                .arg(series(db, n));
        const RecordSet rs = RecordSet::query(db.db(), sql);
        QVERIFY2(rs.ok(), qPrintable(rs.errorText()));
        QCOMPARE(rs.count(), n);
        qint64 text = 0;
        for (int r = 0; r < n; r += 97)
            for (int c = 0; c < rs.columnCount(); ++c)
                text += rs.value(r, c).toString().toUtf8().size();
        text = text * n / ((n + 96) / 97);
        const qint64 held = rs.store()->bytesHeld();
        QVERIFY2(held <= 2 * text, qPrintable(QStringLiteral("%1 bytes held for %2 bytes of text").arg(held).arg(text)));
    }

    void expressionsAndEmptyResults()
    {
        // Columns without a declared type (expressions, sums, counts) and an empty result.
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QStringList queries = {
            QStringLiteral("SELECT count(*) AS n, sum(1.25) AS s, 'x' || 'y' AS j, NULL AS z FROM Operator"),
            QStringLiteral("SELECT OperatorID, OperatorName FROM Operator WHERE OperatorID = 'none'"),
            QStringLiteral("SELECT OperatorID AS \"代码\", OperatorName FROM Operator"),
        };
        for (const QString &sql : queries) {
            const RecordSet native = read(db.db(), sql, true);
            const RecordSet driver = read(db.db(), sql, false);
            QVERIFY2(native.ok(), qPrintable(native.errorText()));
            QCOMPARE(native.columns(), driver.columns());
            QCOMPARE(native.rows(), driver.rows());
            for (int c = 0; c < native.columnCount(); ++c)
                QCOMPARE(int(native.kind(c)), int(driver.kind(c)));
            for (int r = 0; r < native.count(); ++r)
                for (int c = 0; c < native.columnCount(); ++c)
                    QCOMPARE(native.value(r, c).metaType(), driver.value(r, c).metaType());
        }
        const RecordSet bad = read(db.db(), QStringLiteral("SELECT nothing FROM nowhere"), true);
        QVERIFY(!bad.ok());
        QVERIFY(!bad.errorText().isEmpty());
    }
};

FX_TEST_MAIN(TestNativeFetch)
#include "tst_nativefetch.moc"
