/*
 * Exercises the checking and writing of activity detail lines, and the SQL that lists lines and
 * resources, against a database rebuilt for every test. init seeds two participants with
 * activities of types 01 and 02 at fair 0001 and a few resources; each test adds lines through the
 * afx helpers, calls check or write, and compares the text that refusal() makes of the result or
 * counts the rows stored. check and write return an optional Problem: empty means the line passes
 * or was stored, Refused carries the user's message, and other kinds carry a database error. Race
 * tests hold another transaction open through HeldTransaction while this connection writes, or run
 * two threads on their own connections, and expect exactly one line stored.
 */
#include "support/FxTest.h"
#include "support/HeldTransaction.h"
#include "support/TestDb.h"
#include "ActivityFixture.h"

#include "activities/DetailLines.h"
#include "activities/DetailQueries.h"
#include "core/Connection.h"

#include <QRegularExpression>
#include <QThread>
#include <memory>

using DetailLines::Activity;
using DetailLines::Line;
using DetailLines::Problem;

namespace {

using afx::C1;
using afx::C2;
const QString K1 = QStringLiteral("0000000001000101"); // C1's stand activity at fair 0001
// The same stand activity, but for C2; checkRules uses it as a key that belongs to another
// company.
const QString K2 = QStringLiteral("0000000002000101");

// Builds a line with an empty volume. writeRoundTrip shows the write derives the stored volume
// from price times amount. The price defaults to "10" so rules other than price can be tested
// alone.
Line lineOf(const QString &key, const QString &resource, const QString &amount, const QString &price = QStringLiteral("10"))
{
    Line l;
    l.key = key;
    l.resourceId = resource;
    l.amount = amount;
    l.price = price;
    l.volume = QString();
    return l;
}

// Turns a result into one comparable text: "passes" when empty, the message alone for a refusal,
// and otherwise "failed: " plus the SQL error. A write failure can therefore never match an
// expected refusal message.
QString refusal(const std::optional<Problem> &p)
{
    if (!p)
        return QStringLiteral("passes");
    if (p->kind == Problem::Refused)
        return p->text;
    return QStringLiteral("failed: ") + p->text + sqlErrorText(p->error);
}

// Rows of a query as "a|b|c" texts.
QStringList rowsOf(const DetailQueries::Query &q)
{
    QStringList out;
    // Runs the query's SQL with its bound parameters on the shared connection. A failing query
    // yields a single "error: ..." row, so the QCOMPARE prints the cause instead of a bare
    // mismatch.
    const RecordSet rs = RecordSet::query(dataConnection(), q.sql, q.params);
    if (!rs.ok())
        return {QStringLiteral("error: ") + rs.errorText()};
    for (const auto &r : rs.rows()) {
        QStringList cells;
        for (const QVariant &v : r.toVector()) {
            // Static, so the pattern is compiled once. It catches decimals that the driver returns
            // as text, such as "100.0000".
            static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
            const QString t = v.toString().trimmed();
            // A null becomes an empty cell. Doubles and decimal text are printed with 15
            // significant digits, so a stored price of 100 shows as "100" whatever scale the
            // column has; any other value is kept trimmed.
            cells << (v.isNull() ? QString()
                      : v.typeId() == QMetaType::Double || decimal.match(t).hasMatch() ? QString::number(v.toDouble(), 'g', 15)
                                                                                       : t);
        }
        // Null cells stay as empty places between bars, so a row ending in two empty field columns
        // ends in "||".
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// m_stand is C1's type 01 activity at fair 0001, built as {type, activity key, fair}; its key K1
// is the prefix of every stand line key below.
class tst_detaillines : public DbTestCase
{
    Q_OBJECT
    Activity m_stand{QStringLiteral("01"), K1, QStringLiteral("0001")};

private slots:
    void init()
    {
        // Every test starts from empty tables, so lines booked in one test never count against a
        // maximum in another.
        QVERIFY(freshDb());
        afx::base();
        // Both companies get type 01 and 02 activities, so the race tests can store the other line
        // under C2's activity.
        for (const QString &c : {C1, C2}) {
            afx::participant(c, QStringLiteral("0001"));
            afx::activity(c, QStringLiteral("0001"), QStringLiteral("01"), QStringLiteral("0"));
            afx::activity(c, QStringLiteral("0001"), QStringLiteral("02"), QStringLiteral("0"));
        }
        // A1 at fair 0001 has maximum 10 and price 100. A2 has a null maximum, which checkRules
        // expects to refuse any quantity. A1 at fair 0002 (maximum 3) lets tests show that
        // bookings at another fair are ignored.
        afx::resource(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("标准展位"), 10, QStringLiteral("100"));
        afx::resource(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("A2"), QStringLiteral("无上限"), QVariant(), QStringLiteral("5"));
        afx::resource(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("A1"), QStringLiteral("秋季展位"), 3, QStringLiteral("80"));
    }

    void checkRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("expected");
        // A well-formed new key whose number, 0003, no line in checkRules holds.
        const QString k = K1 + QStringLiteral("0003");
        QTest::newRow("empty key") << "" << "A1" << "1" << "1" << "活动明细代码不能为空!";
        QTest::newRow("key of another company") << K2 + "0003" << "A1" << "1" << "1" << "活动明细代码不正确!";
        QTest::newRow("short key") << K1 + "003" << "A1" << "1" << "1" << "活动明细代码不正确!";
        QTest::newRow("no resource") << k << "" << "1" << "1" << "资源代码不能为空!";
        QTest::newRow("quantity not a number") << k << "A1" << "x" << "1" << "数量 应为数字型!";
        // The limit counts characters, not value: ten characters are refused though the number is
        // 1.
        QTest::newRow("quantity 10 characters") << k << "A1" << "0000000001" << "1" << "数量 应小于9位数!";
        // Nine characters pass.
        QTest::newRow("quantity 9 characters") << k << "A1" << "000000001" << "1" << "passes";
        QTest::newRow("fractional quantity") << k << "A1" << "1.5" << "1" << "数量 应为整数!";
        QTest::newRow("price not a number") << k << "A1" << "1" << "1,0" << "单价 应为数字型!";
        // Ten characters counting the decimal point, so the price is refused for length.
        QTest::newRow("price 10 characters") << k << "A1" << "1" << "1234567.89" << "单价 应小于9位数!";
        // 8 already booked (5 by C1, 3 by C2) plus 2 reaches 10 exactly, which passes.
        QTest::newRow("within the maximum") << k << "A1" << "2" << "1" << "passes";
        // 8 + 3 = 11 exceeds 10, and the message ends with the maximum.
        QTest::newRow("beyond the maximum") << k << "A1" << "3" << "1" << "已经超过该资源的最大数量 10";
        // A2's null maximum gives the same message with nothing after it.
        QTest::newRow("empty maximum") << k << "A2" << "1" << "1" << "已经超过该资源的最大数量 ";
        // An empty quantity and an empty price are expected to pass, even on A2.
        QTest::newRow("empty quantity") << k << "A2" << "" << "" << "passes";
        // B9 is not offered at this fair.
        QTest::newRow("not at this fair") << k << "B9" << "1" << "1" << "没有此资源!";
        // A new line's key taken meanwhile is no refusal: the write takes the next free one.
        QTest::newRow("new line, key taken") << K1 + "0001" << "A1" << "1" << "1" << "passes";
    }
    void checkRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, resource);
        QFETCH(QString, amount);
        QFETCH(QString, price);
        QFETCH(QString, expected);
        // 8 of A1 booked at fair 0001 by two companies; A1 at the other fair does not count.
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0001"), QStringLiteral("A1"), 5, QStringLiteral("100"));
        afx::line(QStringLiteral("01"), K2 + QStringLiteral("0001"), QStringLiteral("A1"), 3, QStringLiteral("100"));
        afx::line(QStringLiteral("01"), QStringLiteral("00000000010002010001"), QStringLiteral("A1"), 3, QStringLiteral("80"));
        Line l = lineOf(key, resource, amount, price);
        // true with an empty stored key marks a new line. Edits pass false and the key the line
        // was stored under, as storedLineNotCountedTwice does.
        QCOMPARE(refusal(DetailLines::check(dataConnection(), m_stand, l, true, {})), expected);
    }

    // A code typed into the resource cell rather than picked: one of a limited type that
    // another line of the fair holds, or one the fair does not offer, is told.
    void typedResource_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("expected");
        // S1 is held by C2's line, inserted below.
        QTest::newRow("limited, booked by another company") << "02" << "S1" << "该资源已被预订!";
        QTest::newRow("limited, free") << "02" << "S2" << "passes";
        QTest::newRow("limited, not offered") << "02" << "S9" << "没有此资源!";
        // S3 exists only at fair 0002.
        QTest::newRow("limited, offered at another fair only") << "02" << "S3" << "没有此资源!";
        // Type 01 is a type checked by maximum; an unknown code is refused there too.
        QTest::newRow("maximum, not offered") << "01" << "ZZ" << "没有此资源!";
    }
    void typedResource()
    {
        QFETCH(QString, type);
        QFETCH(QString, resource);
        QFETCH(QString, expected);
        afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("S2"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        afx::resource(QStringLiteral("02"), QStringLiteral("0002"), QStringLiteral("S3"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        afx::line(QStringLiteral("02"), C2 + QStringLiteral("0001020001"), QStringLiteral("S1"), 1, QStringLiteral("10"));
        // Activity keys are company, fair and type concatenated; line keys add a four-character
        // number.
        const Activity a{type, C1 + QStringLiteral("0001") + type, QStringLiteral("0001")};
        const Line l = lineOf(a.key + QStringLiteral("0001"), resource, QStringLiteral("1"));
        QCOMPARE(refusal(DetailLines::check(dataConnection(), a, l, true, {})), expected);
        // Nor does the write store it.
        if (expected != QStringLiteral("passes")) {
            // write is expected to return a Problem here. The count below confirms nothing reached
            // TableA plus the type code.
            QVERIFY(DetailLines::write(dataConnection(), a, l, true, {}));
            QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA") + type + QStringLiteral(" WHERE ActiveDetailID = ?"), {l.key}), 0);
        }
    }

    void storedLineNotCountedTwice()
    {
        // A line 5 -> 6 with 4 booked by others at maximum 10 passes; renumbering it too.
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0001"), QStringLiteral("A1"), 5, QStringLiteral("100"));
        afx::line(QStringLiteral("01"), K2 + QStringLiteral("0001"), QStringLiteral("A1"), 4, QStringLiteral("100"));
        const QString stored = K1 + QStringLiteral("0001");
        // The stored line's own 5 is left out: 4 booked by others + 6 = 10, which passes.
        QCOMPARE(refusal(DetailLines::check(dataConnection(), m_stand, lineOf(stored, QStringLiteral("A1"), QStringLiteral("6")), false, stored)),
                 QStringLiteral("passes"));
        // The same holds when the edit renumbers the line to 0007, because exclusion goes by the
        // stored key.
        QCOMPARE(refusal(DetailLines::check(dataConnection(), m_stand, lineOf(K1 + QStringLiteral("0007"), QStringLiteral("A1"), QStringLiteral("6")),
                                            false, stored)),
                 QStringLiteral("passes"));
        // 4 + 7 = 11 exceeds 10.
        QCOMPARE(refusal(DetailLines::check(dataConnection(), m_stand, lineOf(stored, QStringLiteral("A1"), QStringLiteral("7")), false, stored)),
                 QStringLiteral("已经超过该资源的最大数量 10"));
        // The renumbered write is stored.
        QVERIFY(!DetailLines::write(dataConnection(), m_stand, lineOf(K1 + QStringLiteral("0007"), QStringLiteral("A1"), QStringLiteral("6")),
                                    false, stored));
        // afx::count reads the first cell as an integer, here the amount under the new key.
        QCOMPARE(afx::count(QStringLiteral("SELECT amount FROM TableA01 WHERE ActiveDetailID = ?"), {K1 + QStringLiteral("0007")}), 6);
        // The row under the old key is gone, so renumbering moves the line rather than copying it.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01 WHERE ActiveDetailID = ?"), {stored}), 0);
    }

    void fieldRules_data()
    {
        QTest::addColumn<QStringList>("cells"); // 备注, 数量2, 日期, 必填
        QTest::addColumn<QString>("expected");
        QTest::newRow("all good") << QStringList{"ab", "12.5", "2026-05-01", "x"} << "passes";
        QTest::newRow("text too long") << QStringList{"abcdef", "", "", "x"} << "备注 不应超过5个字符!";
        QTest::newRow("number not a number") << QStringList{"", "abc", "", "x"} << "件数 应为数字类型!";
        // The number field's length message is worded differently from the quantity rule's.
        QTest::newRow("number 10 characters") << QStringList{"", "1234567890", "", "x"} << "件数 不应超过 9 个字符!";
        QTest::newRow("bad date") << QStringList{"", "", "2026-13-01", "x"} << "日期 应为标准日期类型! 如: yyyy-MM-dd ";
        QTest::newRow("empty required") << QStringList{"", "", "", ""} << "必填 不能为空!";
        // "toolong" exceeds the 3-character length of field 0004.
        QTest::newRow("type before empty") << QStringList{"", "", "", "toolong"} << "必填 不应超过3个字符!";
    }
    void fieldRules()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, expected);
        // Each field is defined with a code, caption, kind, length and a flag; 0004 is the only
        // one with false and the only one refused when empty.
        afx::activityField(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("备注"), QStringLiteral("字符"), 5, true);
        afx::activityField(QStringLiteral("03"), QStringLiteral("0002"), QStringLiteral("件数"), QStringLiteral("数字"), 0, true);
        afx::activityField(QStringLiteral("03"), QStringLiteral("0003"), QStringLiteral("日期"), QStringLiteral("日期"), 0, true);
        afx::activityField(QStringLiteral("03"), QStringLiteral("0004"), QStringLiteral("必填"), QStringLiteral("字符"), 3, false);
        // The type is registered before generate, which builds its TableA03 and TableB03 that
        // resource() and the counts below use.
        afx::type(QStringLiteral("03"), QStringLiteral("会议"), true);
        afx::generate(QStringLiteral("03"));
        afx::resource(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("M1"), QStringLiteral("会议室"), 1, QStringLiteral("50"));
        const Activity meeting{QStringLiteral("03"), C1 + QStringLiteral("000103"), QStringLiteral("0001")};
        Line l = lineOf(meeting.key + QStringLiteral("0001"), QStringLiteral("M1"), QStringLiteral("1"));
        const QStringList codes = {"0001", "0002", "0003", "0004"};
        // Fields are (code, text) pairs in the same order as the data row's cells.
        for (int i = 0; i < codes.size(); ++i)
            l.fields.append({codes.at(i), cells.at(i)});
        QCOMPARE(refusal(DetailLines::check(dataConnection(), meeting, l, true, {})), expected);
        // A grid built on definitions that changed since: its column is unknown now.
        QVERIFY(afx::run(QStringLiteral("DELETE FROM ActiveDef WHERE FieldCode = '0004'")));
        const auto stale = DetailLines::check(dataConnection(), meeting, l, true, {});
        // A field code missing from the definitions is a failure, not a refusal the user could
        // correct.
        QVERIFY(stale && stale->kind == Problem::WriteFailed);
        const auto staleWrite = DetailLines::write(dataConnection(), meeting, l, true, {});
        QVERIFY(staleWrite && staleWrite->kind == Problem::WriteFailed);
        // Neither the stale check nor the stale write left a row.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA03")), 0);
    }

    void writeRoundTrip()
    {
        afx::activityField(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("名称"), QStringLiteral("字符"), 20, true);
        afx::activityField(QStringLiteral("03"), QStringLiteral("0002"), QStringLiteral("件数"), QStringLiteral("数字"), 0, true);
        afx::activityField(QStringLiteral("03"), QStringLiteral("0003"), QStringLiteral("到达"), QStringLiteral("日期"), 0, true);
        afx::type(QStringLiteral("03"), QStringLiteral("会议"), true);
        afx::generate(QStringLiteral("03"));
        afx::resource(QStringLiteral("03"), QStringLiteral("0001"), QStringLiteral("M1"), QStringLiteral("会议室"), 1, QStringLiteral("50"));
        afx::activity(C1, QStringLiteral("0001"), QStringLiteral("03"), QStringLiteral("0"));
        const Activity meeting{QStringLiteral("03"), C1 + QStringLiteral("000103"), QStringLiteral("0001")};
        const QString key = meeting.key + QStringLiteral("0001");
        // Price 12.34567 is stored rounded to four places as 12.3457. The volume comes from the
        // rounded price: 2 × 12.3457 = 24.6914, not 24.6913.
        Line l = lineOf(key, QStringLiteral("M1"), QStringLiteral("2"), QStringLiteral("12.34567"));
        // The quote must be stored literally. The empty number reads back as 0 and the empty date
        // as NULL.
        l.fields = {{"0001", "O'Brien"}, {"0002", ""}, {"0003", ""}};
        QVERIFY(!DetailLines::write(dataConnection(), meeting, l, true, {}));
        RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT amount, Price, volume, Field0001, Field0002, Field0003 FROM TableA03"));
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.value(0, 0).toInt(), 2);
        QCOMPARE(Money::fromVariant(rs.value(0, 1)).plainText(), QStringLiteral("12.3457"));
        QCOMPARE(Money::fromVariant(rs.value(0, 2)).plainText(), QStringLiteral("24.6914"));
        QCOMPARE(rs.value(0, 3).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(rs.value(0, 4).toDouble(), 0.0);
        QVERIFY(rs.value(0, 5).isNull());
        // Updated under its stored key; the date and number now filled.
        l.fields = {{"0001", ""}, {"0002", "3.5"}, {"0003", "2026-05-02"}};
        // An empty amount on update stores 0, and the volume becomes zero with it.
        l.amount = QString();
        // false plus the key updates the row stored under that key instead of inserting.
        QVERIFY(!DetailLines::write(dataConnection(), meeting, l, false, key));
        rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT amount, volume, Field0002, Field0003 FROM TableA03"));
        QCOMPARE(rs.value(0, 0).toInt(), 0);
        QVERIFY(Money::fromVariant(rs.value(0, 1)).isZero());
        QCOMPARE(rs.value(0, 2).toDouble(), 3.5);
        QCOMPARE(dateValue(rs.value(0, 3)), QDate(2026, 5, 2));
        // A type without fields writes the fixed columns alone.
        QVERIFY(!DetailLines::write(dataConnection(), m_stand, lineOf(K1 + QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("1")), true, {}));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01")), 1);
        // A stored line that is gone meanwhile.
        const auto stale = DetailLines::write(dataConnection(), m_stand, lineOf(K1 + QStringLiteral("0002"), QStringLiteral("A1"), QStringLiteral("1")),
                                              false, K1 + QStringLiteral("0009"));
        QVERIFY(stale && stale->kind == Problem::Stale);
    }

    void limitedWrite()
    {
        // S1 is a type 02 resource with maximum 1.
        afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        const Activity ad1{QStringLiteral("02"), C1 + QStringLiteral("000102"), QStringLiteral("0001")};
        const Activity ad2{QStringLiteral("02"), C2 + QStringLiteral("000102"), QStringLiteral("0001")};
        // No quantity test for a limited type: 5 above a maximum of 1 is fine.
        QVERIFY(!DetailLines::write(dataConnection(), ad1, lineOf(ad1.key + QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("5")), true, {}));
        // Once C1's line holds S1, C2's new line for it is refused.
        const auto taken = DetailLines::write(dataConnection(), ad2, lineOf(ad2.key + QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("1")), true, {});
        QCOMPARE(refusal(taken), QStringLiteral("该资源已被预订!"));
        // The line itself may be written again.
        QVERIFY(!DetailLines::write(dataConnection(), ad1, lineOf(ad1.key + QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("2")), false,
                                    ad1.key + QStringLiteral("0001")));
    }

    // A limited resource typed into a line while another participant holds it (the window's
    // list, which offers free resources only, gave it no name nor price): refused; another
    // workstation then moves its line to another resource, and the same line saved again books
    // it at the resource's own stored price, unless the clerk typed a price of his own.
    void freedResourceTakesItsOwnPrice_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("fromResource");
        QTest::addColumn<QString>("stored");
        // No typed price: the resource's stored price of 10 is booked.
        QTest::newRow("no price") << "" << true << "10";
        // A price marked as coming from the resource is replaced by the current 10.
        QTest::newRow("the list's price, changed since") << "8" << true << "10";
        // A price the clerk typed is kept as 7.
        QTest::newRow("a price of the clerk's own") << "7" << false << "7";
    }
    void freedResourceTakesItsOwnPrice()
    {
        QFETCH(QString, price);
        QFETCH(bool, fromResource);
        QFETCH(QString, stored);
        afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("S2"), QStringLiteral("灯箱"), 1, QStringLiteral("4"));
        const Activity ad1{QStringLiteral("02"), C1 + QStringLiteral("000102"), QStringLiteral("0001")};
        const QString held = C2 + QStringLiteral("0001020001");
        afx::line(QStringLiteral("02"), held, QStringLiteral("S1"), 1, QStringLiteral("10"));
        Line l = lineOf(ad1.key + QStringLiteral("0001"), QStringLiteral("S1"), QStringLiteral("2"), price);
        // priceFromResource decides whether the line's price may be replaced by the resource's
        // stored one.
        l.priceFromResource = fromResource;
        QCOMPARE(refusal(DetailLines::write(dataConnection(), ad1, l, true, {})), QStringLiteral("该资源已被预订!"));
        {
            // Another connection moves C2's line from S1 to S2 and ends; the scope ensures it has
            // finished before the second write. The last argument is 0 here and 800 in the race
            // tests, where this connection's write has to wait on the held transaction.
            HeldTransaction other(*m_db, {QStringLiteral("UPDATE TableA02 SET ResourceID = 'S2' WHERE ActiveDetailID = '%1'").arg(held)}, 0);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
        }
        DetailLines::Booked booked;
        // The sixth argument receives the key actually written (see
        // sameProposedKeyOnTwoWorkstations); the seventh receives the booked name and price.
        QCOMPARE(refusal(DetailLines::write(dataConnection(), ad1, l, true, {}, nullptr, &booked)), QStringLiteral("passes"));
        QCOMPARE(booked.resourceName, QStringLiteral("广告位"));
        QCOMPARE(booked.price.plainText(), stored);
        const RecordSet rs = RecordSet::query(dataConnection(), QStringLiteral("SELECT Price, volume FROM TableA02 WHERE ActiveDetailID = ?"),
                                              {l.key});
        QCOMPARE(rs.count(), 1);
        QCOMPARE(Money::fromVariant(rs.value(0, 0)).plainText(), stored);
        // Volume equals price × amount, e.g. 10 × 2 = 20.
        QCOMPARE(Money::fromVariant(rs.value(0, 1)), Money::fromVariant(rs.value(0, 0)) * 2);
        // Saved again with another quantity, the booked line keeps the price it was stored at,
        // though the resource's price changed since.
        QVERIFY(afx::run(QStringLiteral("UPDATE TableB02 SET Price = 12 WHERE ResourceID = 'S1'")));
        // The edit carries the price it was booked at, so the resource's new 12 must not replace
        // it even when priceFromResource is true.
        l.price = booked.price.plainText();
        l.amount = QStringLiteral("3");
        QCOMPARE(refusal(DetailLines::write(dataConnection(), ad1, l, false, l.key)), QStringLiteral("passes"));
        // Price is rounded to four places before it is compared with the integer expected.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA02 WHERE ActiveDetailID = ? AND round(Price, 4) = ?"),
                            {l.key, stored.toInt()}),
                 1);
    }

    void nextKey()
    {
        // An empty table proposes number 0001.
        QCOMPARE(DetailLines::nextKey(dataConnection(), m_stand).key, K1 + QStringLiteral("0001"));
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0009"), QStringLiteral("A1"), 1, QStringLiteral("1"));
        // The proposal follows the highest number (0009 gives 0010), not the first gap.
        QCOMPARE(DetailLines::nextKey(dataConnection(), m_stand).key, K1 + QStringLiteral("0010"));
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("9999"), QStringLiteral("A1"), 1, QStringLiteral("1"));
        // Once 9999 is used, no key is left.
        QCOMPARE(DetailLines::nextKey(dataConnection(), m_stand).status, DetailLines::NextKey::Full);
        const Activity noTable{QStringLiteral("07"), C1 + QStringLiteral("000107"), QStringLiteral("0001")};
        // Type 07 has no generated table. A default Activity has no table either.
        QCOMPARE(DetailLines::nextKey(dataConnection(), noTable).status, DetailLines::NextKey::NoTable);
        QCOMPARE(DetailLines::nextKey(dataConnection(), Activity{}).status, DetailLines::NextKey::NoTable);
    }

    void queries()
    {
        // Names with a quote, a bracket and 30 Chinese characters are captions, never SQL.
        const QString longName = QString(30, QChar(0x5B57));
        // Captions with a quote, a bracket and 30 characters must come back as plain captions.
        afx::activityField(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("say \"hi\""), QStringLiteral("字符"), 10, true);
        afx::activityField(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("a]b"), QStringLiteral("字符"), 10, true);
        afx::resourceField(QStringLiteral("01"), QStringLiteral("0003"), longName);
        // Rows are deleted, then both type 01 tables are dropped and rebuilt by generate, so the
        // new fields become columns.
        QVERIFY(afx::run(QStringLiteral("DELETE FROM TableA01")));
        QVERIFY(afx::run(QStringLiteral("DROP TABLE TableA01")));
        QVERIFY(afx::run(QStringLiteral("DROP TABLE TableB01")));
        afx::generate(QStringLiteral("01"));
        afx::resource(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("标准展位"), 10, QStringLiteral("100"));
        afx::resource(QStringLiteral("01"), QStringLiteral("0002"), QStringLiteral("A1"), QStringLiteral("秋季展位"), 3, QStringLiteral("80"));
        afx::resource(QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("A2"), QStringLiteral("角位"), 2, QStringLiteral("5"));
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0001"), QStringLiteral("A1"), 2, QStringLiteral("100"));
        afx::line(QStringLiteral("01"), K2 + QStringLiteral("0001"), QStringLiteral("A1"), 3, QStringLiteral("100"));
        afx::line(QStringLiteral("01"), QStringLiteral("00000000010002010001"), QStringLiteral("A1"), 1, QStringLiteral("80"));
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0002"), QStringLiteral("ZZ"), 1, QStringLiteral("1"));

        // Lists the lines of one activity (type, activity key). The first six captions are the
        // fixed columns; the field captions follow.
        const auto active = DetailQueries::MakeActiveSQL(dataConnection(), QStringLiteral("01"), K1);
        QCOMPARE(active.captions.mid(6), (QStringList{"say \"hi\"", "a]b"}));
        QCOMPARE(active.fieldCodes, (QStringList{"0001", "0002"}));
        // The name from the line's own fair, once; a missing resource row gives no name.
        QCOMPARE(rowsOf(active), (QStringList{K1 + "0001|A1|标准展位|2|100|200||", K1 + "0002|ZZ||1|1|1||"}));

        // Lists type 01 resources at fair 0001. In A1's row, 5 = 2 (C1) + 3 (C2); the fair-0002
        // line's 1 is not counted, and A2, unbooked, shows an empty cell.
        const auto all = DetailQueries::MakeResourceSQL(dataConnection(), QStringLiteral("01"), QStringLiteral("0001"));
        QCOMPARE(all.captions.last(), longName);
        QCOMPARE(rowsOf(all), (QStringList{"A1|标准展位|10|个|5|100|", "A2|角位|2|个||5|"}));

        QVERIFY(afx::run(QStringLiteral("DELETE FROM TableA01 WHERE ResourceID = 'ZZ'")));
        // A1, booked by lines at this fair, is left out; A2 is listed with 0.
        const auto remain = DetailQueries::RemainResource(dataConnection(), QStringLiteral("01"), QStringLiteral("0001"));
        QCOMPARE(rowsOf(remain), (QStringList{"A2|角位|2|个|0|5|"}));
        // Booked only elsewhere stays available; with the row's own, the booked one is listed too.
        QCOMPARE(rowsOf(DetailQueries::RemainResource(dataConnection(), QStringLiteral("01"), QStringLiteral("0002"))), QStringList());
        // Position 11 of the key is the fair, so this removes the fair-0002 line, and A1 is listed
        // again.
        QVERIFY(afx::run(QStringLiteral("DELETE FROM TableA01 WHERE substr(ActiveDetailID, 11, 4) = '0002'")));
        QCOMPARE(rowsOf(DetailQueries::RemainResource(dataConnection(), QStringLiteral("01"), QStringLiteral("0002"))).size(), 1);
        afx::line(QStringLiteral("01"), K1 + QStringLiteral("0003"), QStringLiteral("A2"), 1, QStringLiteral("5"));
        // With A2 now booked, fair 0001 lists nothing.
        QCOMPARE(rowsOf(DetailQueries::RemainResource(dataConnection(), QStringLiteral("01"), QStringLiteral("0001"))), QStringList());
        // The fourth argument names the row's own resource, which is listed even though it is
        // booked.
        QCOMPARE(rowsOf(DetailQueries::RemainResource(dataConnection(), QStringLiteral("01"), QStringLiteral("0001"), QStringLiteral("A2"))).size(), 1);

        // A type without fields gives the six fixed columns; the queries run.
        for (const auto &q : {DetailQueries::MakeActiveSQL(dataConnection(), QStringLiteral("02"), C1 + QStringLiteral("000102")),
                              DetailQueries::MakeResourceSQL(dataConnection(), QStringLiteral("02"), QStringLiteral("0001")),
                              DetailQueries::RemainResource(dataConnection(), QStringLiteral("02"), QStringLiteral("0001"))}) {
            // Type 02 has no fields, so only the six fixed columns appear and each query still
            // runs.
            QCOMPARE(q.captions.size(), 6);
            QVERIFY(RecordSet::query(dataConnection(), q.sql, q.params).ok());
        }
        // An empty type and key give a query marked not ok instead of SQL that would fail.
        QVERIFY(!DetailQueries::MakeActiveSQL(dataConnection(), QString(), QString()).ok);
    }

    // Two workstations book at once: exactly one line is stored.
    // Two clerks add lines to one activity and were proposed the same key: the second writer
    // waits for the first one's lock, then stores its line under the next free key, told
    // nothing (never the database's duplicate-key text).
    void sameProposedKeyOnTwoWorkstations()
    {
        // Both clerks were proposed the same key, 0001.
        const QString proposed = DetailLines::nextKey(dataConnection(), m_stand).key;
        QCOMPARE(proposed, K1 + QStringLiteral("0001"));
        const Line mine = lineOf(proposed, QStringLiteral("A1"), QStringLiteral("1"));
        QCOMPARE(refusal(DetailLines::check(dataConnection(), m_stand, mine, true, {})), QStringLiteral("passes"));
        QString written;
        {
            // The other connection inserts A2 under the proposed key and holds its transaction, so
            // this write must wait for it.
            HeldTransaction other(*m_db,
                                  {QStringLiteral("INSERT INTO TableA01 (ActiveDetailID, ResourceID, Price, amount, volume) "
                                                  "VALUES ('%1', 'A2', 5, 1, 5)").arg(proposed)},
                                  800);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            const auto p = DetailLines::write(dataConnection(), m_stand, mine, true, {}, &written);
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
            QCOMPARE(refusal(p), QStringLiteral("passes"));
        }
        // The line moved to the next free number after the other connection committed 0001.
        QCOMPARE(written, K1 + QStringLiteral("0002"));
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01 WHERE ActiveDetailID = '%1' AND ResourceID = 'A2'").arg(proposed)), 1);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA01 WHERE ActiveDetailID = '%1' AND ResourceID = 'A1'").arg(written)), 1);
        // Checked after the other line is stored, the proposal is still no refusal: the write
        // finds the free key.
        QCOMPARE(refusal(DetailLines::check(dataConnection(), m_stand, lineOf(proposed, QStringLiteral("A1"), QStringLiteral("1")), true, {})),
                 QStringLiteral("passes"));
    }

    // Two clerks book the last unit of a resource (a maximum of 1) or a limited resource: the
    // other workstation stores its line while this one's write waits for the lock, under the
    // key proposed to this line or another, in this activity or another company's. One line is
    // stored; this one is told, whatever key it would have moved to.
    void bookingRace_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("otherCompany");
        QTest::addColumn<QString>("otherNumber");
        QTest::addColumn<QString>("expected");
        const QString limited = QStringLiteral("该资源已被预订!");
        const QString maximum = QStringLiteral("已经超过该资源的最大数量 1");
        QTest::newRow("limited, same activity, same proposed key") << "02" << C1 << "0001" << limited;
        QTest::newRow("limited, same activity, another key") << "02" << C1 << "0002" << limited;
        QTest::newRow("limited, another activity, same number") << "02" << C2 << "0001" << limited;
        QTest::newRow("limited, another activity, another number") << "02" << C2 << "0002" << limited;
        QTest::newRow("maximum, same activity, same proposed key") << "01" << C1 << "0001" << maximum;
        QTest::newRow("maximum, same activity, another key") << "01" << C1 << "0002" << maximum;
        QTest::newRow("maximum, another activity, same number") << "01" << C2 << "0001" << maximum;
        QTest::newRow("maximum, another activity, another number") << "01" << C2 << "0002" << maximum;
    }
    void bookingRace()
    {
        QFETCH(QString, type);
        QFETCH(QString, otherCompany);
        QFETCH(QString, otherNumber);
        QFETCH(QString, expected);
        // For type 01, A1's maximum drops to 1. For type 02, A1 is added as a limited resource
        // with maximum 1.
        if (type == QStringLiteral("01"))
            QVERIFY(afx::run(QStringLiteral("UPDATE TableB01 SET MaxNo = 1 WHERE ResourceID = 'A1'")));
        else
            afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        const Activity mine{type, C1 + QStringLiteral("0001") + type, QStringLiteral("0001")};
        const QString proposed = DetailLines::nextKey(dataConnection(), mine).key;
        QCOMPARE(proposed, mine.key + QStringLiteral("0001"));
        const Line line = lineOf(proposed, QStringLiteral("A1"), QStringLiteral("1"));
        // Checked before the other line is stored: nothing holds the resource yet.
        QCOMPARE(refusal(DetailLines::check(dataConnection(), mine, line, true, {})), QStringLiteral("passes"));
        // The other line's key is company, fair, type and number, so the rows cover both companies
        // and both numbers.
        const QString otherKey = otherCompany + QStringLiteral("0001") + type + otherNumber;
        {
            HeldTransaction other(*m_db,
                                  {QStringLiteral("INSERT INTO TableA%1 (ActiveDetailID, ResourceID, Price, amount, volume) "
                                                  "VALUES ('%2', 'A1', 10, 1, 10)")
                                       .arg(type, otherKey)},
                                  800);
            QVERIFY2(other.waitBegun(), qPrintable(other.why()));
            // Runs while the other transaction holds its uncommitted line, so the result reflects
            // that line once it commits.
            const auto p = DetailLines::write(dataConnection(), mine, line, true, {});
            QVERIFY2(other.waitEnded(), qPrintable(other.why()));
            QCOMPARE(refusal(p), expected);
        }
        // Only the other line holds A1, whatever key this write would have moved to.
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA") + type + QStringLiteral(" WHERE ResourceID = 'A1'")), 1);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA") + type + QStringLiteral(" WHERE ActiveDetailID = ?"), {otherKey}), 1);
    }

    void concurrentBookings_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("last unit") << "01";
        QTest::newRow("limited stand") << "02";
    }
    void concurrentBookings()
    {
        QFETCH(QString, type);
        if (type == QStringLiteral("01"))
            QVERIFY(afx::run(QStringLiteral("UPDATE TableB01 SET MaxNo = 1 WHERE ResourceID = 'A1'")));
        else
            afx::resource(QStringLiteral("02"), QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("广告位"), 1, QStringLiteral("10"));
        // Each thread opens its own named connection from this string, because a Qt SQL connection
        // may only be used in the thread that created it.
        const QString connect = m_db->connectString();
        // The counters are atomic and the error list is guarded by the mutex, because both threads
        // update them.
        std::atomic<int> stored{0}, refused{0};
        QStringList errors;
        QMutex errorLock;
        auto book = [&](const QString &company, int n) {
            const QString name = QStringLiteral("booking%1").arg(n);
            {
                QSqlError err;
                if (!openNamedConnection(name, connect, &err)) {
                    QMutexLocker l(&errorLock);
                    errors << sqlErrorText(err);
                    return;
                }
                const QSqlDatabase db = QSqlDatabase::database(name);
                const Activity a{type, company + QStringLiteral("0001") + type, QStringLiteral("0001")};
                for (int i = 0; i < 1; ++i) {
                    // Both threads book A1 under line number 0001 of their own company's activity.
                    const auto p = DetailLines::write(db, a, lineOf(a.key + QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("1")), true, {});
                    if (!p)
                        ++stored;
                    else if (p->kind == Problem::Refused)
                        ++refused;
                    else {
                        QMutexLocker l(&errorLock);
                        errors << p->text + sqlErrorText(p->error);
                    }
                }
            }
            dropConnection(name);
        };
        QThread *t1 = QThread::create(book, C1, 1);
        QThread *t2 = QThread::create(book, C2, 2);
        t1->start();
        t2->start();
        // Each thread gets 30 seconds; a timeout fails instead of hanging the run.
        QVERIFY(t1->wait(30000));
        QVERIFY(t2->wait(30000));
        delete t1;
        delete t2;
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        // One booking is stored and the other refused, with no database error text.
        QCOMPARE(stored.load(), 1);
        QCOMPARE(refused.load(), 1);
        QCOMPARE(afx::count(QStringLiteral("SELECT count(*) FROM TableA") + type + QStringLiteral(" WHERE ResourceID = 'A1'")), 1);
    }
};

FX_TEST_MAIN(tst_detaillines)
#include "tst_detaillines.moc"
