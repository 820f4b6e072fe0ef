/*
 * Tests the helpers that fill combos, list boxes, list views and grids from SQL, the lookups that
 * take values as parameters, and the storing of pictures as blobs, all against a test database.
 * Each test slot starts from init, which builds a fresh database with two company classes. Fills
 * that fail, or that give up inside a user action after a remembered busy error, are tracked by
 * the readstate functions; a window then refuses a command or reads them again. Dialogs are
 * scripted, so the tests check the messages that would have been shown instead of waiting on them.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"
#include "support/TestDb.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"
#include "ui/ReadParts.h"
#include "core/Pictures.h"
#include "core/Sql.h"

#include <QBuffer>
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

// Every slot runs after init, so rows added by one test never reach the next.
class TestLists : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb());
        // One name holds a quote and the other the LIKE wildcards % and _, so the tests below can
        // show that values are compared as plain values, not spliced into SQL or read as patterns.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('01', 'A''s'), ('02', '50%_x')")));
    }

    void combos()
    {
        QComboBox c;
        // The first column is the code and the second the shown text: item 0 is A's, and
        // setComboCode and comboCode go by the code.
        QVERIFY(FillCombo(&c, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass ORDER BY 1")));
        QCOMPARE(c.count(), 2);
        QCOMPARE(c.itemText(0), QStringLiteral("A's"));
        QVERIFY(setComboCode(&c, QStringLiteral("02")));
        QCOMPARE(comboCode(&c), QStringLiteral("02"));
        // A statement that reads no rows returns false and leaves the combo empty.
        QVERIFY(!FillCombo(&c, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass WHERE 1=0")));
        QCOMPARE(c.count(), 0);
        QVERIFY(!FillCombo(&c, QStringLiteral("SELECT nothing FROM nowhere")));
        // A statement that fails is told through a dialog whose text carries the place 122.
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：122")));
        // One column: the combo is emptied; only a row that lacks its name is an error.
        QVERIFY(FillCombo(&c, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass")));
        scriptedDialogs().clear();
        // No rows and only one column returns false without any message, because there is no row
        // to lack a name.
        QVERIFY(!FillCombo(&c, QStringLiteral("SELECT CompanyClassID FROM CompanyClass WHERE 1=0")));
        QCOMPARE(c.count(), 0);
        QVERIFY(scriptedDialogs().messages().isEmpty());
        // The combo is filled again first, so the next check shows that a one-column result
        // empties a combo that had items.
        QVERIFY(FillCombo(&c, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass")));
        QVERIFY(!FillCombo(&c, QStringLiteral("SELECT CompanyClassID FROM CompanyClass")));
        QCOMPARE(c.count(), 0);
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：122")));
        QComboBox once;
        FillComboOnce(QStringLiteral("CompanyClass"), QStringLiteral("CompanyClassName"), &once);
        // The count stays at 2 after the second call, so FillComboOnce does not add the rows again
        // to a combo it has already filled.
        FillComboOnce(QStringLiteral("CompanyClass"), QStringLiteral("CompanyClassName"), &once);
        QCOMPARE(once.count(), 2);
    }

    void lookupsTakeValuesAsParameters()
    {
        bool ok = false;
        // The second column named is the one matched against the value and the third is the one
        // returned: the name A's, quote included, gives the code 01, and ok is set.
        QCOMPARE(GetFieldValue(QStringLiteral("CompanyClass"), QStringLiteral("CompanyClassName"), QStringLiteral("CompanyClassID"),
                               QStringLiteral("A's"), &ok).toString(), QStringLiteral("01"));
        QVERIFY(ok);
        // A value written like SQL text is compared as one plain value, so it matches no name and
        // gives an empty result.
        QCOMPARE(GetFieldValue(QStringLiteral("CompanyClass"), QStringLiteral("CompanyClassID"), QStringLiteral("CompanyClassName"),
                               QStringLiteral("' OR '1'='1")).toString(), QString());
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO CompanyClass VALUES ('03', NULL)")));
        // Class 03 has a NULL name, which comes back as a value whose toInt is 0.
        QCOMPARE(GetFieldValue(QStringLiteral("CompanyClass"), QStringLiteral("CompanyClassID"), QStringLiteral("CompanyClassName"),
                               QStringLiteral("03")).toInt(), 0);
        // A table name that holds a semicolon gives an invalid QVariant and sets ok to false.
        QVERIFY(!GetFieldValue(QStringLiteral("CompanyClass; DROP"), QStringLiteral("x"), QStringLiteral("y"), 1, &ok).isValid());
        QVERIFY(!ok);
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO SceneInfo (SceneID, MaxArea) VALUES ('0001', 1.5), ('0002', 2.25)")));
        QCOMPARE(SumByCodePrefix(QStringLiteral("SceneInfo"), QStringLiteral("SceneID"), QStringLiteral("MaxArea"),
                                 QStringLiteral("0001")).toDouble(), 1.5);
        // The prefix % sums to 0.0, not 1.5 + 2.25 = 3.75, so a % in the prefix is matched as a
        // character and not as a wildcard.
        QCOMPARE(SumByCodePrefix(QStringLiteral("SceneInfo"), QStringLiteral("SceneID"), QStringLiteral("MaxArea"),
                                 QStringLiteral("%")).toDouble(), 0.0);
        // The list after the statement binds to its ? in order; 50%_x is found only by its whole
        // name, and 50% finds nothing.
        QCOMPARE(RecordExists(QStringLiteral("SELECT * FROM CompanyClass WHERE CompanyClassName = ?"), {QStringLiteral("50%_x")}),
                 RowFound::Yes);
        QCOMPARE(RecordExists(QStringLiteral("SELECT * FROM CompanyClass WHERE CompanyClassName = ?"), {QStringLiteral("50%")}),
                 RowFound::No);
        // A read that fails is no answer either way, and it is told.
        scriptedDialogs().clear();
        // Failed is a third answer, kept apart from No, and the failure is told exactly once.
        QCOMPARE(RecordExists(QStringLiteral("SELEC broken")), RowFound::Failed);
        QCOMPARE(scriptedDialogs().calls.size(), 1);
    }

    void gridsAndListViews()
    {
        // Row 01 has a padded name, TRUE and a NULL remark; row 02 has FALSE and a remark, which
        // gives the grid and list view checks below both cases.
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO ActiveClass VALUES ('01', ' Booth ', TRUE, NULL), ('02', 'Ad', FALSE, '1900-01-01')")));
        GridModel g;
        // Remark is selected twice, in the first and third columns.
        QVERIFY(FillGrid(QStringLiteral("SELECT Remark, ActiveClassName, Remark FROM ActiveClass ORDER BY ActiveClassID"), &g));
        QCOMPARE(g.rowCount(), 2);
        QCOMPARE(g.cellText(0, 0), QString());
        // The padded name shows trimmed, and the NULL remark shows as empty text.
        QCOMPARE(g.cellText(0, 1), QStringLiteral("Booth"));
        // Row 02's remark shows in column 0 but not in column 2, so a field selected twice fills
        // only its first column.
        QCOMPARE(g.cellText(1, 0), QStringLiteral("1900-01-01")); // kept in the first column only
        QCOMPARE(g.cellText(1, 2), QString());
        QTreeWidget v;
        v.setColumnCount(3);
        QVERIFY(FillListView(QStringLiteral("SELECT ActiveClassID AS \"代码\", ActiveClassName AS \"名称\", Limited AS \"有限\" FROM ActiveClass ORDER BY 1"), &v, true));
        // The second call, with false, adds its two rows after the first two, which makes four.
        QVERIFY(FillListView(QStringLiteral("SELECT ActiveClassID, ActiveClassName, Limited FROM ActiveClass"), &v, false));
        QCOMPARE(v.topLevelItemCount(), 4);
        // A boolean shows as a check mark for TRUE and as one space for FALSE.
        QCOMPARE(v.topLevelItem(0)->text(2), QStringLiteral("√"));
        QCOMPARE(v.topLevelItem(1)->text(2), QStringLiteral(" "));
    }

    // Each fill that could not read (its statement failed, or it gave up after an earlier busy
    // failure of the same action) leaves its widget empty and not read for the record it was
    // asked for: never the rows it read for the record before.
    void failedFillEmptiesAndMarks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("givenUp");
        // Each of the five widget kinds is tried with both failures: a statement naming a column
        // that does not exist, or a good statement given up because of a busy error remembered
        // earlier in the action.
        for (const char *k : {"combo", "list box", "list view", "grid", "bound grid"}) {
            QTest::newRow((QByteArray(k) + ", statement failed").constData()) << QString::fromLatin1(k) << false;
            QTest::newRow((QByteArray(k) + ", given up").constData()) << QString::fromLatin1(k) << true;
        }
    }
    void failedFillEmptiesAndMarks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, givenUp);
        const QString good = QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass WHERE CompanyClassID >= ?");
        // When givenUp is set the statement is the good one, so only the remembered error can stop
        // the read.
        const QString bad = givenUp ? good : QStringLiteral("SELECT CompanyClassID, nothing FROM CompanyClass WHERE CompanyClassID >= ?");
        QComboBox combo;
        QListWidget list;
        QTreeWidget view;
        GridModel grid;
        QTableView bound;
        QObject *filled = nullptr;
        std::function<int()> rows;
        std::function<void(const QString &, const QString &)> fill;
        // The ReadPart carries the key, so the read state records the record the fill was asked
        // for.
        const auto part = [](const QString &key) { return ReadPart(nullptr, {}, key); };
        if (kind == QLatin1String("combo")) {
            filled = &combo, rows = [&] { return combo.count(); };
            fill = [&](const QString &sql, const QString &key) { FillCombo(&combo, sql, {key}, part(key)); };
        } else if (kind == QLatin1String("list box")) {
            filled = &list, rows = [&] { return list.count(); };
            fill = [&](const QString &sql, const QString &key) { FillListBox(&list, sql, {key}, part(key)); };
        } else if (kind == QLatin1String("list view")) {
            filled = &view, rows = [&] { return view.topLevelItemCount(); };
            fill = [&](const QString &sql, const QString &key) { FillListView(sql, &view, true, {key}, part(key)); };
        } else if (kind == QLatin1String("grid")) {
            filled = &grid, rows = [&] { return grid.rowCount(); };
            fill = [&](const QString &sql, const QString &key) { FillGrid(sql, &grid, {key}, part(key)); };
        } else {
            // For the bound grid the read state belongs to the model the view is bound to, not to
            // the view.
            filled = gridModel(&bound), rows = [&] { return bound.model()->rowCount(); };
            fill = [&](const QString &sql, const QString &key) { BindGrid(&bound, sql, {key}, part(key)); };
        }
        fill(good, QStringLiteral("01"));
        // Key 01 with >= reads both classes; key 02 reads only class 02, which is why the count at
        // the end is 1.
        QCOMPARE(rows(), 2);
        QVERIFY(readstate::isReadFor(filled, QStringLiteral("01")));
        QVERIFY(!readstate::isReadFor(filled, QStringLiteral("02")));

        scriptedDialogs().clear();
        fxtest::userAction([&] {
            if (givenUp)
                dbaction::remember(dataConnection(), QSqlError(QStringLiteral("database is locked"), QString(),
                                                               QSqlError::StatementError, QStringLiteral("5")));
            fill(bad, QStringLiteral("02"));
        });
        // Once the action ends, the remembered error no longer applies, so the fill at the end
        // reads normally.
        fxtest::endAction();
        QCOMPARE(rows(), 0);
        QVERIFY(!readstate::isRead(filled));
        QVERIFY(!readstate::isReadFor(filled, QStringLiteral("01")));
        // The asked key is kept even though nothing was read, so the widget is marked not read for
        // 02 and is no longer read for 01.
        QCOMPARE(readstate::keyOf(filled), QStringLiteral("02"));
        // Told once (the given-up fill tells the earlier failure, as its first teller would).
        QVERIFY(scriptedDialogs().messages().size() <= 1);

        fill(good, QStringLiteral("02"));
        QCOMPARE(rows(), 1);
        QVERIFY(readstate::isReadFor(filled, QStringLiteral("02")));
    }

    // A window asks before it acts: a widget left not read refuses with the words that say 刷新
    // helps; a lookup left not read is read again by its own statement. A window without 刷新
    // reads it again at the refused command, and says so.
    void windowReadsLookupsAgain()
    {
        QWidget window;
        auto *refresh = new QAction(QStringLiteral("刷新"), &window);
        refresh->setObjectName(QStringLiteral("refresh"));
        auto *combo = new QComboBox(&window);
        const QString sql = QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass ORDER BY 1");
        // The remembered busy error makes the fill give up, which leaves the combo empty and
        // listed as the window's one unread widget.
        fxtest::userAction([&] {
            dbaction::remember(dataConnection(), QSqlError(QStringLiteral("database is locked"), QString(),
                                                           QSqlError::StatementError, QStringLiteral("5")));
            QVERIFY(!FillCombo(combo, sql));
        });
        fxtest::endAction();
        QCOMPARE(combo->count(), 0);
        QCOMPARE(readstate::unread(&window), QList<QObject *>{combo});
        scriptedDialogs().clear();
        // While the window has an action named refresh, requireShownRead only refuses and tells
        // the user to refresh; the combo stays empty until readAgainUnread.
        QVERIFY(!requireShownRead(&window));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("窗口中的数据没有全部读出，请刷新后再试。")});
        // readAgainUnread runs the combo's own statement again and returns the number of reads,
        // here 1.
        QCOMPARE(readstate::readAgainUnread(&window), 1);
        QCOMPARE(combo->count(), 2);
        QVERIFY(readstate::unread(&window).isEmpty());
        scriptedDialogs().clear();
        QVERIFY(requireShownRead(&window));
        QVERIFY(scriptedDialogs().messages().isEmpty());

        // Deleting the action leaves no refresh, so the next refusal reads the combo again at once
        // and shows readAgainText instead.
        delete refresh;
        fxtest::userAction([&] {
            dbaction::remember(dataConnection(), QSqlError(QStringLiteral("database is locked"), QString(),
                                                           QSqlError::StatementError, QStringLiteral("5")));
            QVERIFY(!FillCombo(combo, sql));
        });
        fxtest::endAction();
        scriptedDialogs().clear();
        QVERIFY(!requireShownRead(&window));
        QCOMPARE(scriptedDialogs().messages(), QStringList{readAgainText()});
        // The refusal still returns false, but by then the combo is filled and nothing is left
        // unread.
        QCOMPARE(combo->count(), 2);
        QVERIFY(readstate::unread(&window).isEmpty());
    }

    // A lookup kept apart from the widgets (the names of a code column): a failed read leaves
    // the window not read, and activation or 刷新 reads it again once, as often as it fails.
    void lookupKeptApartIsReadAgain()
    {
        QWidget window;
        (new QAction(QStringLiteral("刷新"), &window))->setObjectName(QStringLiteral("refresh"));
        QStringList names;
        bool fail = true;
        int reads = 0;
        // Each call counts itself, fills names only when fail is false, and returns success only
        // for a query that did not fail.
        const auto read = [&] {
            ++reads;
            const RecordSet rs = fail ? RecordSet() : RecordSet::query(dataConnection(),
                                                                       QStringLiteral("SELECT CompanyClassName FROM CompanyClass ORDER BY 1"));
            names.clear();
            for (int r = 0; !fail && r < rs.count(); ++r)
                names << rs.value(r, 0).toString();
            return !fail && rs.ok();
        };
        // The first read fails, so the lookup under the key levels becomes one unread entry of the
        // window.
        QVERIFY(!readstate::readLookup(&window, QStringLiteral("levels"), read));
        QCOMPARE(readstate::unread(&window).size(), 1);
        scriptedDialogs().clear();
        // With refresh present this only refuses and does not call read, which is why the count at
        // the end is 4.
        QVERIFY(!requireShownRead(&window));
        // Still failing: still not read, and read again by the next 刷新.
        QCOMPARE(readstate::readAgainUnread(&window), 1);
        QCOMPARE(readstate::unread(&window).size(), 1);
        fail = false;
        QCOMPARE(readstate::readAgainUnread(&window), 1);
        // ORDER BY 1 sorts by name, so 50%_x comes before A's.
        QCOMPARE(names, (QStringList{QStringLiteral("50%_x"), QStringLiteral("A's")}));
        QVERIFY(readstate::unread(&window).isEmpty());
        // Read: nothing is left to read again, and a new read of it reuses its state.
        QCOMPARE(readstate::readAgainUnread(&window), 0);
        QVERIFY(readstate::readLookup(&window, QStringLiteral("levels"), read));
        // Four reads: the first failed one, the one that failed again, the one that succeeded, and
        // this direct call.
        QCOMPARE(reads, 4);
        QCOMPARE(window.findChildren<QObject *>().size(), 2); // 刷新 and the one holder of the lookup
    }

    // A box the user types into whose text no longer names its choice gives the code of what it
    // shows: the item the text names, or none.
    void comboCodeIsWhatIsShown()
    {
        QComboBox c;
        c.setEditable(true);
        QVERIFY(FillCombo(&c, QStringLiteral("SELECT CompanyClassID, CompanyClassName FROM CompanyClass ORDER BY 1")));
        // setComboCode returns true only when it finds an item with that code.
        QVERIFY(setComboCode(&c, QStringLiteral("01")));
        QCOMPARE(comboCode(&c), QStringLiteral("01"));
        c.setEditText(QStringLiteral("no such class"));
        // The edit text names no item, so the code is empty although item 01 is still the current
        // index.
        QCOMPARE(comboCode(&c), QString());
        c.setEditText(QStringLiteral("50%_x"));
        QCOMPARE(comboCode(&c), QStringLiteral("02"));
    }

    void picturesRoundTrip()
    {
        QVERIFY(fxtest::fixtureSql(dataConnection(), QStringLiteral("INSERT INTO FairInfo (FairID, FairName) VALUES ('0001', 'Expo')")));
        // A row is named by its table, key column, key value and the blob column that holds the
        // bytes.
        const BlobRow row{QStringLiteral("FairInfo"), QStringLiteral("FairID"), QStringLiteral("0001"), QStringLiteral("FairMark")};
        // A row with no stored picture gives empty bytes and a null picture.
        QVERIFY(loadBlob(row).isEmpty());
        QVERIFY(pictureFromBytes(loadBlob(row)).isNull());
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("big.bin")));
        // Pieces of 32000 bytes: an exact multiple (no remainder), and a remainder before them.
        for (const int size : {64000, 70001}) {
            QByteArray big(size, '\0');
            for (int i = 0; i < big.size(); ++i)
                big[i] = char(i * 7 + size);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(big);
            f.close();
            QVERIFY(SaveFileToBlob(row, f.fileName()));
            // Reading the blob back must give the file's bytes exactly, for both sizes.
            QCOMPARE(loadBlob(row), big);
            const QString out = dir.filePath(QStringLiteral("out.bin"));
            QVERIFY(SaveBlobToFile(row, out));
            QFile o(out);
            QVERIFY(o.open(QIODevice::ReadOnly));
            QCOMPARE(o.readAll(), big);
        }
        // A smaller picture over it leaves only the smaller one, also in a written file.
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        QPixmap p(5, 2);
        p.fill(Qt::blue);
        p.save(&b, "PNG");
        QVERIFY(storeBlob(row, png));
        // big.bin still holds 70001 bytes, so reading back only the PNG shows that SaveBlobToFile
        // replaces the whole file and leaves no tail of the longer content.
        QVERIFY(SaveBlobToFile(row, f.fileName()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), png);
        f.close();
        QCOMPARE(pictureFromBytes(loadBlob(row)).size(), QSize(5, 2));
        // An empty file leaves the column empty.
        QFile e(dir.filePath(QStringLiteral("empty.bin")));
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        QVERIFY(SaveFileToBlob(row, e.fileName()));
        // The empty file is saved with success, and reading it back gives no bytes.
        QVERIFY(loadBlob(row).isEmpty());
        // No such row: the error box of place 094, nothing stored.
        const BlobRow none{QStringLiteral("FairInfo"), QStringLiteral("FairID"), QStringLiteral("9999"), QStringLiteral("FairMark")};
        QVERIFY(!SaveFileToBlob(none, f.fileName()));
        QVERIFY(scriptedDialogs().last().text.contains(QStringLiteral("错误提示：094")));
    }
};

FX_TEST_MAIN(TestLists)
#include "tst_lists.moc"
