/*
 * Tests the DXF document layer and the booth annotation command against drawings built in memory
 * or on disk. DxfWriter builds ASCII DXF bytes. loaded() and texts() turn those bytes into a
 * dxf::Document and list its texts. annotate() takes a document, the login fair name and a lookup
 * from activity name to an optional booking list, then colours the stand texts and writes a
 * legend. The tests cover drawing-number parsing, byte-exact round trips, refusal reasons, text
 * escapes and splitting into pieces, geometry and edits, and entity listing. They also cover two
 * annotation passes and a file-level run whose output, when python3 with ezdxf is found, is read
 * back by ezdxf.
 */
#include "support/DxfFixture.h"
#include "support/FxTest.h"

#include "core/drawing/BoothDrawing.h"
#include "core/drawing/DxfDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>


using namespace booth;

namespace {
using fxtest::DxfWriter;
using fxtest::toGbk;
using fxtest::pythonWithEzdxf;
using fxtest::runPython;

// Returns the document even when loading fails and only warns, so a bad fixture shows up as a
// failed comparison later rather than here.
dxf::Document loaded(const QByteArray &bytes)
{
    dxf::Document doc;
    QString reason;
    if (!doc.loadBytes(bytes, &reason))
        qWarning("load failed: %s", qPrintable(reason));
    return doc;
}

// Only entities that have text are collected, in entity order, so an index into this list is not
// an entity index.
QStringList texts(const dxf::Document &doc)
{
    QStringList out;
    for (int i = 0; i < doc.count(); ++i)
        if (doc.entity(i).hasText())
            out << doc.entity(i).text();
    return out;
}

// Used as the login fair in most tests; it equals the fair part of kNumber, so those runs pass the
// fair test.
const QString kFair = QStringLiteral("2001样板博览会");
// The number sits inside a font format group; the drawingNumber rows show the part after 图号:
// splitting on dashes into fair, hall (1号馆) and activity (室内展位).
const QString kNumber = QStringLiteral("{\\fSimSun|b0|i0|c134|p2;图号:2001样板博览会-1号馆-室内展位}");

// Fields are given in the order code, hall, company, state; a hall of std::nullopt is the case the
// hall-less test builds by resetting every hall.
BookedStand stand(const QString &code, const std::optional<QString> &hall, const QString &company, PaymentState state)
{
    return BookedStand{code, hall, company, state};
}

// The booking fixture of the annotation tests: the states as the window works them out.
std::vector<BookedStand> bookings()
{
    // In annotation(), A1 and A7 come out colour 5, A2 and BA1 colour 2, A3 and A5 colour 1, while
    // B1 (other hall) and A6 (no hall) are set to 7 and left out of the legend.
    const QString hall1 = QStringLiteral("1号馆");
    return {
        stand(QStringLiteral("A1"), hall1, QStringLiteral("甲公司"), paymentState(0, false)),   // no receipt line
        stand(QStringLiteral("A2"), hall1, QStringLiteral("乙公司"), paymentState(2, false)),   // owing
        stand(QStringLiteral("A3"), hall1, QStringLiteral("丙公司"), paymentState(1, true)),    // owed exactly 0
        stand(QStringLiteral("BA1"), hall1, QStringLiteral("丁{公司}\\"), paymentState(1, false)), // over-paid, markup
        stand(QStringLiteral("B1"), QStringLiteral("2号馆"), QStringLiteral("戊公司"), paymentState(0, false)),
        stand(QStringLiteral("A5"), hall1, QStringLiteral("己公司"), paymentState(1, true)),
        stand(QStringLiteral("A6"), std::nullopt, QStringLiteral("庚公司"), paymentState(0, false)),
        stand(QStringLiteral("A7"), hall1, QString(), paymentState(0, false)), // company row missing
    };
}

// AC1015 and AC1018 plans read as GBK and AC1024 as UTF-8, as roundTrip checks.
QByteArray hallPlan(const QByteArray &version = "AC1015")
{
    return fxtest::hallPlan(kNumber, version);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without it.
class TestDrawing : public FxTestCase
{
    Q_OBJECT

private slots:
    // Test mode points Qt's standard locations at test folders, so the cache folder that endToEnd
    // writes its working copy to is not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Parsing and the fair test, through the command itself: each row is a drawing holding one
    // text, and the login fair's name as sign-in gives it.
    void drawingNumber_data()
    {
        // hall and activity hold the expected parsed parts and are only checked when the outcome
        // is Annotated.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("loginFair");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("hall");
        QTest::addColumn<QString>("activity");
        // Outcomes are kept as plain ints so the column needs no registered enum type.
        const int ok = int(Outcome::Annotated), none = int(Outcome::NoDrawingNumber),
                  fair = int(Outcome::FairMismatch);
        QTest::newRow("plain") << QStringLiteral("图号:2001样板博览会-1号馆-室内展位") << kFair << ok
                               << QStringLiteral("1号馆") << QStringLiteral("室内展位");
        QTest::newRow("in a format group") << kNumber << kFair << ok << QStringLiteral("1号馆") << QStringLiteral("室内展位");
        // Blanks inside the group around the candidate are trimmed before parsing.
        QTest::newRow("blanks around the candidate") << QStringLiteral("{\\H2;  图号:2001样板博览会-1号馆-室内展位  }") << kFair
                                                     << ok << QStringLiteral("1号馆") << QStringLiteral("室内展位");
        // A group closed before 图号 makes the text no number at all, and so does a group that is
        // never closed (next row).
        QTest::newRow("} before 图号") << QStringLiteral("{\\C1;x}图号:2001样板博览会-1号馆-室内展位") << kFair << none
                                       << QString() << QString();
        QTest::newRow("no } at all, prefix kept") << QStringLiteral("{\\C1;图号:2001样板博览会-1号馆-室内展位") << kFair
                                                  << none << QString() << QString();
        // A blank after the colon still parses as a number, but the fair part then starts with a
        // blank and fails the fair test.
        QTest::newRow("blank after the colon") << QStringLiteral("图号: 2001样板博览会-1号馆-室内展位") << kFair << fair
                                               << QString() << QString();
        QTest::newRow("full-width colon") << QStringLiteral("图号：2001样板博览会-1号馆-室内展位") << kFair << none
                                          << QString() << QString();
        // Without a dash the text is a number but never passes the fair test, even when both names
        // are empty (next row).
        QTest::newRow("no dash") << QStringLiteral("图号:2001样板博览会") << kFair << fair << QString() << QString();
        QTest::newRow("no dash, no fair name") << QStringLiteral("图号:") << QString() << fair << QString() << QString();
        // With one dash there is no hall: the fair is followed directly by the activity.
        QTest::newRow("one dash") << QStringLiteral("图号:2001样板博览会-室内展位") << kFair << ok << QString()
                                  << QStringLiteral("室内展位");
        // Only the first two dashes split; the rest, dash included, is the activity.
        QTest::newRow("activity holding a dash") << QStringLiteral("图号:2001样板博览会-1号馆-室内-展位") << kFair << ok
                                                 << QStringLiteral("1号馆") << QStringLiteral("室内-展位");
        // Blanks around the login name are dropped, but a full-width blank is not (next row), and
        // letter case must match exactly.
        QTest::newRow("fair name with blanks at sign-in") << QStringLiteral("图号:2001样板博览会-1号馆-室内展位")
                                                          << QStringLiteral("  2001样板博览会 ") << ok
                                                          << QStringLiteral("1号馆") << QStringLiteral("室内展位");
        QTest::newRow("fair name with a full-width blank") << QStringLiteral("图号:2001样板博览会-1号馆-室内展位")
                                                           << QStringLiteral("2001样板博览会\u3000") << fair << QString()
                                                           << QString();
        QTest::newRow("fair differs in letter case") << QStringLiteral("图号:Expo-1-展位") << QStringLiteral("EXPO")
                                                     << fair << QString() << QString();
    }
    void drawingNumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, loginFair);
        QFETCH(int, outcome);
        QFETCH(QString, hall);
        QFETCH(QString, activity);
        // AC1024 makes the file UTF-8, which is why the row's text is written with toUtf8.
        DxfWriter w;
        w.header("AC1024");
        w.line(0, 0, 1, 1);
        w.mtext(0, 0, 10, text.toUtf8());
        // The stand text (X1) gives the lookup's single booking something to colour.
        w.mtext(0, -100, 10, QByteArrayLiteral("{\\fSimSun;(X1)}"));
        dxf::Document doc = loaded(w.finish());
        // Snapshot used to prove that any outcome other than Annotated leaves the bytes untouched.
        const QByteArray before = doc.toBytes();
        QString askedFor;
        // The lookup records the activity it was asked for; its one booking carries the row's
        // hall, so both halls match.
        const Result r = annotate(doc, loginFair, [&](const QString &name) {
            askedFor = name;
            return std::optional<std::vector<BookedStand>>{
                {stand(QStringLiteral("X1"), hall, QStringLiteral("某公司"), PaymentState::NoReceipt)}};
        });
        QCOMPARE(int(r.outcome), outcome);
        if (outcome == int(Outcome::Annotated)) {
            QCOMPARE(askedFor, activity);
            // In the "one dash" row both halls are empty strings and still match, giving one
            // legend line.
            QCOMPARE(r.legendLines, 1); // the stand's hall is the drawing's hall
        } else {
            QCOMPARE(doc.toBytes(), before);
            // Outcomes other than Annotated stop before the lookup is called.
            QVERIFY(askedFor.isEmpty());
        }
    }

    void messagesAndUnknownActivity()
    {
        DxfWriter w;
        w.header("AC1015");
        w.mtext(0, 0, 10, "{\\C1;no number here}");
        dxf::Document doc = loaded(w.finish());
        // An empty lookup is passed: with no number, annotation stops before asking for bookings.
        Result r = annotate(doc, kFair, {});
        QCOMPARE(r.message, QStringLiteral("未在展位布置图上定义图号,请在展位布置图上定义图号文本,格式如: 图号:2001样板博览会-1号馆-室内展位"));

        DxfWriter empty;
        empty.header("AC1015");
        dxf::Document nothing = loaded(empty.finish());
        // An entities section with nothing in it lists no entities and gives NoDrawingNumber.
        QCOMPARE(nothing.count(), 0);
        QCOMPARE(int(annotate(nothing, kFair, {}).outcome), int(Outcome::NoDrawingNumber));

        DxfWriter v;
        v.header("AC1015");
        // toGbk because an AC1015 file is read as GBK.
        v.mtext(0, 0, 10, toGbk(kNumber));
        dxf::Document wrongFair = loaded(v.finish());
        QCOMPARE(annotate(wrongFair, QStringLiteral("别的展会"), {}).message, QStringLiteral("与登录展会名称不符"));
        dxf::Document unknown = loaded(v.out);
        // A lookup returning nullopt means the activity is unknown, which has its own outcome and
        // message.
        r = annotate(unknown, kFair, [](const QString &) { return std::optional<std::vector<BookedStand>>(); });
        QCOMPARE(int(r.outcome), int(Outcome::UnknownActivity));
        QCOMPARE(r.message, QStringLiteral("未在展位布置图上定义展位活动,请在展位布置图上定义活动文本,格式如: 图号:2001样板博览会-1号馆-室内展位"));
        QCOMPARE(messageTitle(), QStringLiteral("提示 "));
        // The reason is appended as given; refusals() shows that reasons carry their own
        // full-width brackets.
        QCOMPARE(cannotOpenMessage(QStringLiteral("/x/a.dwg"), QStringLiteral("（原因）")),
                 QStringLiteral("不能打开展位布置图：/x/a.dwg（原因）"));
    }

    // Loading and writing unchanged gives the bytes read, whatever the file's line ends,
    // padding and encoding; Chinese texts read right in GBK and UTF-8 files.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("GBK, AC1015") << hallPlan("AC1015") << QStringLiteral("GBK");
        QTest::newRow("GBK, AC1018") << hallPlan("AC1018") << QStringLiteral("GBK");
        QTest::newRow("UTF-8, AC1024") << hallPlan("AC1024") << QStringLiteral("UTF-8");
        // The CRLF variant must still round-trip byte for byte. The later replace patterns use
        // \r\n because they run after the line ends are converted.
        QByteArray crlf = hallPlan("AC1018");
        crlf.replace("\n", "\r\n");
        crlf.replace("1000\r\n", "1000.000\r\n"); // number spellings stay as written
        crlf.replace("  0\r\nLINE", "0\r\nLINE"); // and so does the padding of group codes
        QTest::newRow("CRLF, odd padding, blank line at the end") << crlf + "\r\n" << QStringLiteral("GBK");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        dxf::Document doc;
        QString reason;
        QVERIFY2(doc.loadBytes(bytes, &reason), qPrintable(reason));
        QCOMPARE(doc.encoding(), encoding);
        QCOMPARE(doc.toBytes(), bytes);
        // The fixture plan holds 13 listed entities; annotation() relies on this, since the legend
        // starts at index 13.
        QCOMPARE(doc.count(), 13);
        QVERIFY(texts(doc).contains(kNumber));
        QVERIFY(texts(doc).contains(QStringLiteral("{\\fSimSun;展位(A1)}")));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reasonHolds");
        // The version string followed by binary bytes is refused with a reason that names DWG.
        QTest::newRow("DWG") << QByteArray("AC1015\0\0\0\0\0\x01", 12) << QStringLiteral("DWG");
        QTest::newRow("binary DXF") << QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22) << QStringLiteral("二进制");
        DxfWriter old;
        old.header("AC1009");
        QTest::newRow("R12") << old.finish() << QStringLiteral("AC1009");
        // Without a header there is no version, so the reason mentions 版本.
        QTest::newRow("no header") << QByteArray("  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n")
                                   << QStringLiteral("版本");
        QTest::newRow("text") << QByteArray("hello\nworld\n") << QStringLiteral("ASCII DXF");
        QTest::newRow("cut short") << QByteArray("  0\nSECTION\n  2\n") << QStringLiteral("不完整");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("ASCII DXF");
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reasonHolds);
        dxf::Document doc;
        QString reason;
        QVERIFY(!doc.loadBytes(bytes, &reason));
        QVERIFY2(reason.contains(reasonHolds), qPrintable(reason));
        // Every refusal reason is wrapped in full-width brackets, matching how cannotOpenMessage
        // joins it onto the path.
        QVERIFY(reason.startsWith(u'（') && reason.endsWith(u'）'));
    }

    // Escapes of the file (^J, ^ , \U+XXXX) are decoded; editing writes them back, a long text
    // is cut into 250-byte pieces on whole characters, and what GBK lacks becomes \U+XXXX.
    void textEncoding()
    {
        DxfWriter w;
        w.header("AC1018");
        // A continuation piece (group 3) comes before the group-1 text, so the decoded text ends
        // in 尾. ^J becomes a newline, "^ " becomes ^, and \U+0E01 becomes U+0E01.
        w.mtext(0, 0, 10, toGbk(QStringLiteral("尾")), {toGbk(QStringLiteral("甲^J乙^ 丙\\U+0E01"))});
        w.text(0, 0, 10, "a^Ib");
        dxf::Document doc = loaded(w.finish());
        QCOMPARE(doc.entity(0).text(), QStringLiteral("甲\n乙^丙\u0E01尾"));
        QCOMPARE(doc.entity(1).text(), QStringLiteral("a\tb"));

        // 3 + 249 bytes of 'x', then double-byte characters: no piece may end on a lead byte.
        QString longText = QStringLiteral("{\\C1;") + QString(249, u'x') + QStringLiteral("中文\n^") + QString(300, u'展')
            + QStringLiteral("\u0E01}");
        // setText followed by text() gives back exactly the string that was set.
        doc.entity(0).setText(longText);
        QCOMPARE(doc.entity(0).text(), longText);
        int pieces = 0;
        // After encoding, the text is about 870 bytes in GBK. That is 5 for the group opening, 249
        // x, 4 for 中文, 2 each for ^J and "^ ", 600 for the 展 characters, 7 for \U+0E01 and 1 for
        // the closing brace, so at least four pieces of at most 250.
        for (const dxf::Pair &p : doc.entity(0).pairs()) {
            if (p.code != 3 && p.code != 1)
                continue;
            ++pieces;
            QVERIFY(p.value.size() <= 250);
            // No piece may end on a ^, so an escape is never split across two pieces.
            QVERIFY(!p.value.endsWith('^'));
            // A \U+XXXX escape is never split across two pieces either.
            QVERIFY(!p.value.contains("\\U+0E0") || p.value.contains("\\U+0E01"));
        }
        QVERIFY(pieces >= 4);
        QVERIFY(doc.toBytes().contains("^J"));
        // GBK has no U+0E01, so it is written as an escape.
        QVERIFY(doc.toBytes().contains("\\U+0E01"));

        // Written and read again: the same text, the same pieces.
        dxf::Document again = loaded(doc.toBytes());
        QCOMPARE(again.entity(0).text(), longText);
        // Reading and writing again gives the same bytes, so the split into pieces is stable.
        QCOMPARE(again.toBytes(), doc.toBytes());

        // A UTF-8 file keeps every character as it is and cuts on UTF-8 boundaries.
        DxfWriter u;
        u.header("AC1024");
        u.mtext(0, 0, 10, "x");
        dxf::Document utf = loaded(u.finish());
        // In UTF-8, 展 and U+0E01 take three bytes each and the emoji takes four, so a cut must
        // fall between whole sequences; nothing here needs a \U+ escape.
        const QString mixed = QString(99, u'x') + QString(100, u'展') + QStringLiteral("\u0E01😀");
        utf.entity(0).setText(mixed);
        QCOMPARE(loaded(utf.toBytes()).entity(0).text(), mixed);
        QVERIFY(!utf.toBytes().contains("\\U+"));
    }

    void geometryAndEdits()
    {
        DxfWriter w;
        w.header("AC1015");
        w.mtext(100, 5000, 250, "{\\fSimSun;A}");             // top left: one line below the point
        w.mtext(100, 5000, 200, "one\\Ptwo", {}, 7);           // bottom left: the point itself
        w.mtext(1000, 500, 100, "abcd", {}, 5);                // middle centre
        w.text(10, 20, 5, "TEXT");                             // left on the baseline
        w.line(0, 0, 1, 1);
        dxf::Document doc = loaded(w.finish());
        // Top left: the lower-left point is one text height below the insertion point, 5000 - 250
        // = 4750.
        QCOMPARE(doc.entity(0).lowerLeft(), (dxf::Point{100, 4750, 0}));
        QCOMPARE(doc.entity(1).lowerLeft(), (dxf::Point{100, 5000, 0}));
        const dxf::Point mc = doc.entity(2).lowerLeft();
        // The width is estimated as 4 characters at 80 each (0.8 of height 100), half of it left
        // of the point, giving 840; half the height is below the point, giving 450.
        QCOMPARE(mc.x, 1000 - 4 * 80 / 2.0);
        QCOMPARE(mc.y, 500 - 50.0);
        QCOMPARE(doc.entity(3).lowerLeft(), (dxf::Point{10, 20, 0}));
        QCOMPARE(doc.entity(3).height(), 5.0);
        QVERIFY(!doc.entity(4).hasText());
        // A LINE has no text, and text() returns empty rather than failing.
        QVERIFY(doc.entity(4).text().isEmpty());

        // Colour: set where it stands, added beside the layer where it does not.
        QCOMPARE(doc.entity(4).color(), 256);
        doc.entity(4).setColor(3);
        QCOMPARE(doc.entity(4).color(), 3);
        const auto &pairs = doc.entity(4).pairs();
        for (size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].code == 62)
                QCOMPARE(pairs[i - 1].code, 8);

        // Removing moves the later entities down.
        const QString last = doc.entity(4).handle();
        doc.remove(0);
        QCOMPARE(doc.count(), 4);
        QCOMPARE(doc.entity(3).handle(), last);

        // New texts take handles from the seed, which is raised.
        const int at = doc.addMText({1, 2, 3}, 7, 7000, QStringLiteral("新{x}"), doc.entity(0), 5);
        QCOMPARE(doc.entity(at).handle(), QStringLiteral("20000"));
        QCOMPARE(doc.headerValue(QStringLiteral("$HANDSEED")), QStringLiteral("20001"));
        QCOMPARE(doc.entity(at).layer(), QStringLiteral("STANDS"));
        QCOMPARE(doc.entity(at).value(330), QStringLiteral("1F"));
        QCOMPARE(doc.entity(at).value(7), QStringLiteral("Standard"));
        QCOMPARE(doc.entity(at).color(), 5);
        QCOMPARE(doc.entity(at).number(41), 7000.0);
        QCOMPARE(doc.entity(at).insertionPoint(), (dxf::Point{1, 2, 3}));
        const dxf::Document again = loaded(doc.toBytes());
        QCOMPARE(again.count(), 5);
        // The braces in the text survive a write and read.
        QCOMPARE(again.entity(4).text(), QStringLiteral("新{x}"));
    }

    // Followers belong to their entity; paper space is kept but not listed.
    void entityListing()
    {
        DxfWriter w;
        w.header("AC1015");
        w.pair(0, "INSERT");
        w.pair(5, "A0");
        // Group 66 set to 1 marks that ATTRIB entities and a SEQEND follow the INSERT; those
        // followers are not listed on their own.
        w.pair(66, "1");
        w.pair(0, "ATTRIB");
        w.pair(5, "A1");
        w.pair(1, "attribute text");
        w.pair(0, "SEQEND");
        w.pair(5, "A2");
        w.pair(0, "MTEXT");
        w.pair(5, "A3");
        // Group 67 set to 1 puts this MTEXT in paper space, so it is kept in the bytes but not
        // counted.
        w.pair(67, "1");
        w.pair(1, "paper");
        w.mtext(0, 0, 1, "model");
        const QByteArray bytes = w.finish();
        dxf::Document doc = loaded(bytes);
        QCOMPARE(doc.count(), 2);
        QCOMPARE(doc.entity(0).type(), QStringLiteral("INSERT"));
        QVERIFY(!doc.entity(0).hasText());
        QCOMPARE(doc.entity(1).text(), QStringLiteral("model"));
        doc.remove(0); // the insert goes with its attribute and end marker
        const QByteArray written = doc.toBytes();
        QVERIFY(!written.contains("attribute text"));
        QVERIFY(!written.contains("SEQEND"));
        QVERIFY(written.contains("paper"));
    }

    void annotation()
    {
        dxf::Document doc = loaded(hallPlan());
        // Entity 1 is the drawing number; its lower-left corner anchors the legend.
        const dxf::Point corner = doc.entity(1).lowerLeft();
        QCOMPARE(corner, (dxf::Point{100, 4750, 0}));
        const Result r = annotate(doc, kFair, [](const QString &name) {
            return name == QStringLiteral("室内展位") ? std::optional(bookings()) : std::nullopt;
        });
        QCOMPARE(int(r.outcome), int(Outcome::Annotated));
        QCOMPARE(r.message, QStringLiteral("已打开/刷新 展位布置图"));

        const QString f = QStringLiteral("{\\fSimSun");
        // Stand texts occupy entities 2 to 11. C9 has no booking, so its text and colour 256 are
        // left as read. Both A5 texts are coloured.
        const QStringList expectedStands{
            f + QStringLiteral(";\\C5;(A1)}"), f + QStringLiteral(";\\C2;(A2)}"), f + QStringLiteral(";\\C1;(A3)}"),
            f + QStringLiteral(";\\C2;(BA1)}"), f + QStringLiteral(";\\C7;(B1)}"), f + QStringLiteral(";;\\C1;(C9)}"),
            f + QStringLiteral(";\\C1;(A5)}"), f + QStringLiteral(";\\C1;(A5)}"), QStringLiteral("{\\C7;\\C7;(A6)}"),
            f + QStringLiteral(";\\C5;(A7)}")};
        const QList<int> expectedColors{5, 2, 1, 2, 7, 256, 1, 1, 7, 5};
        for (int i = 0; i < expectedStands.size(); ++i) {
            QCOMPARE(doc.entity(2 + i).text(), expectedStands[i]);
            QCOMPARE(doc.entity(2 + i).color(), expectedColors[i]);
        }
        // Nine, because every booked stand text is reset, B1 and A6 included; only C9 is left
        // alone.
        QCOMPARE(r.standsReset, 9);

        // The legend: one line per coloured stand in stand-pass order, 45 units apart below the
        // number's lower edge, at its height, 7000 wide.
        const QStringList expectedLegend{
            f + QStringLiteral(";\\C5;<>A1 甲公司}"), f + QStringLiteral(";\\C2;<>A2 乙公司}"),
            f + QStringLiteral(";\\C1;<>A3 丙公司}"), f + QStringLiteral(";\\C2;<>BA1 丁\\{公司\\}\\\\}"),
            f + QStringLiteral(";\\C1;<>A5 己公司}"), f + QStringLiteral(";\\C1;<>A5 己公司}"),
            f + QStringLiteral(";\\C5;<>A7 }")};
        QCOMPARE(r.legendLines, expectedLegend.size());
        // The legend is appended after the 13 entities of the plan.
        const int first = doc.count() - int(expectedLegend.size());
        QCOMPARE(first, 13);
        for (int n = 0; n < expectedLegend.size(); ++n) {
            const dxf::Entity &e = doc.entity(first + n);
            QCOMPARE(e.type(), QStringLiteral("MTEXT"));
            QCOMPARE(e.text(), expectedLegend[n]);
            // The first line sits 45 below the corner, at y 4705, and each following line another
            // 45 lower.
            QCOMPARE(e.insertionPoint(), (dxf::Point{corner.x, corner.y - 45.0 * (n + 1), 0}));
            QCOMPARE(e.height(), 250.0);
            QCOMPARE(e.number(41), 7000.0);
            // Group 71 set to 1 is a top-left attachment.
            QCOMPARE(e.number(71), 1.0);
            // The index list picks the colours of A1, A2, A3, BA1, both A5 texts and A7 from the
            // stand colours.
            QCOMPARE(e.color(), expectedColors.value(QList<int>{0, 1, 2, 3, 6, 7, 9}[n]));
            QCOMPARE(e.layer(), QStringLiteral("STANDS"));
        }

        // A second run on the written file: the old legend goes, every booked stand is reset and
        // coloured by its state now; a stand whose booking is gone keeps its last colour.
        dxf::Document again = loaded(doc.toBytes());
        std::vector<BookedStand> now = bookings();
        now[0].state = PaymentState::Settled;
        now.erase(now.begin() + 1); // A2's booking removed
        const Result r2 = annotate(again, kFair, [&](const QString &) { return std::optional(now); });
        QCOMPARE(r2.oldLegendRemoved, expectedLegend.size());
        QCOMPARE(r2.legendLines, expectedLegend.size() - 1);
        // The seven old lines are removed and six new ones appended: 13 + 6 = 19.
        QCOMPARE(again.count(), 13 + r2.legendLines);
        // A1 is now Settled and turns colour 1.
        QCOMPARE(again.entity(2).text(), f + QStringLiteral(";\\C1;(A1)}"));
        // A2's booking is gone, so A2 keeps the C2 colour from the first pass.
        QCOMPARE(again.entity(3).text(), f + QStringLiteral(";\\C2;(A2)}"));
        QCOMPARE(again.entity(13).text(), f + QStringLiteral(";\\C1;<>A1 甲公司}"));
        QCOMPARE(again.entity(13).insertionPoint().y, corner.y - 45.0);

        // Bytes of what was not touched are as read: walls and the unbooked stand.
        QVERIFY(again.toBytes().contains(toGbk(QStringLiteral("{\\fSimSun;;\\C1;(C9)}"))));
    }

    void noBookingsAndNoHallField()
    {
        // No line booked: nothing touched, an old legend still goes.
        QByteArray plan = hallPlan();
        // A7's stand text is replaced with one shaped like a legend line, so it is counted and
        // removed as old legend.
        plan.replace("{\\fSimSun;(A7)}", "{\\C5;<>A7 old}");
        dxf::Document doc = loaded(plan);
        const Result r = annotate(doc, kFair, [](const QString &) { return std::optional(std::vector<BookedStand>{}); });
        QCOMPARE(r.oldLegendRemoved, 1);
        QCOMPARE(r.standsReset, 0);
        // 13 - 1 = 12: only that legend-shaped text went.
        QCOMPARE(doc.count(), 12);
        // A type without a hall field: every booked stand reset to 7, no legend.
        dxf::Document hallless = loaded(hallPlan());
        std::vector<BookedStand> b = bookings();
        for (BookedStand &s : b)
            s.hall.reset();
        const Result r2 = annotate(hallless, kFair, [&](const QString &) { return std::optional(b); });
        // Without halls, no stand matches the drawing's hall and no legend is written.
        QCOMPARE(r2.legendLines, 0);
        QCOMPARE(hallless.entity(2).color(), 7);
    }

    // End to end through files: the plan file is read, the working copy written to the cache
    // folder, read again; an independent reader (ezdxf) audits it and finds the texts.
    void endToEnd()
    {
        QTemporaryDir dir;
        const QString plan = dir.filePath(QStringLiteral("一号馆.dxf"));
        const QString py = pythonWithEzdxf();
        // When python3 with ezdxf is missing, the plan written by the fixture is used instead.
        if (py.isEmpty()) {
            QFile f(plan);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hallPlan("AC1018"));
        } else {
            // A plan made by another program, in GBK.
            const QString make = QStringLiteral(
                "import sys, ezdxf\n"
                "doc = ezdxf.new('R2004')\n"
                "doc.header['$DWGCODEPAGE'] = 'ANSI_936'\n"
                "doc.encoding = 'gbk'\n"
                "msp = doc.modelspace()\n"
                "msp.add_line((0, 0), (10000, 0))\n"
                "msp.add_mtext(sys.argv[2], dxfattribs={'insert': (100, 5000), 'char_height': 250, 'attachment_point': 1})\n"
                "for i, code in enumerate(['A1', 'A2', 'A3', 'C9']):\n"
                "    msp.add_mtext('{\\\\fSimSun;展位(' + code + ')}', dxfattribs={'insert': (1000 + 200 * i, 1000), 'char_height': 100})\n"
                "msp.add_mtext('x' * 300 + '(A2)}', dxfattribs={'insert': (0, 0), 'char_height': 10})\n"
                "doc.saveas(sys.argv[1])\n");
            runPython(py, make, {plan, kNumber});
        }
        // Raw bytes of the plan, used to check the byte-exact load and that the plan file is left
        // unchanged.
        const QByteArray original = [&] {
            QFile f(plan);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!original.isEmpty());

        dxf::Document doc;
        QString reason;
        QVERIFY2(doc.load(plan, &reason), qPrintable(reason));
        // Byte-exact even for a file written by another program.
        QCOMPARE(doc.toBytes(), original);
        QCOMPARE(doc.encoding(), QStringLiteral("GBK"));
        const Result r = annotate(doc, kFair, [](const QString &) { return std::optional(bookings()); });
        QCOMPARE(int(r.outcome), int(Outcome::Annotated));
        // writeWorkingCopy returns the new path, or an empty path with the reason filled in.
        const QString copy = writeWorkingCopy(doc, plan, &reason);
        QVERIFY2(!copy.isEmpty(), qPrintable(reason));
        QVERIFY(copy.endsWith(QStringLiteral(".dxf")));
        QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("一号馆-")));
        QVERIFY(copy != plan);
        // The fair's bookings: for the user alone.
        QCOMPARE(QFileInfo(copy).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QFile planFile(plan);
        QVERIFY(planFile.open(QIODevice::ReadOnly));
        QCOMPARE(planFile.readAll(), original); // the plan is never changed

        dxf::Document back;
        QVERIFY(back.load(copy, &reason));
        QCOMPARE(back.toBytes(), doc.toBytes());
        QCOMPARE(texts(back), texts(doc));

        // The skip comes after the file checks, so those checks still count without python.
        if (py.isEmpty())
            QSKIP("python3-ezdxf is not installed: the independent reader was not run");
        // The script prints the audit errors and every model-space MTEXT with its colour (256 when
        // absent), insertion point, height and width as JSON.
        const QString check = QStringLiteral(
            "import sys, json, ezdxf\n"
            "doc = ezdxf.readfile(sys.argv[1])\n"
            "auditor = doc.audit()\n"
            "out = {'errors': [str(e.message) for e in auditor.errors], 'texts': []}\n"
            "for e in doc.modelspace().query('MTEXT'):\n"
            "    out['texts'].append({'text': e.text, 'color': e.dxf.get('color', 256),\n"
            "        'x': e.dxf.insert[0], 'y': e.dxf.insert[1], 'h': e.dxf.char_height, 'w': e.dxf.get('width', 0)})\n"
            "print(json.dumps(out, ensure_ascii=False))\n");
        // Without a texts key in the output, the script did not print its result.
        const QJsonObject out = QJsonDocument::fromJson(runPython(py, check, {copy})).object();
        QVERIFY2(out.contains(QStringLiteral("texts")), "ezdxf could not read the working copy");
        QCOMPARE(out.value(QStringLiteral("errors")).toArray().size(), 0);
        const QJsonArray found = out.value(QStringLiteral("texts")).toArray();
        QStringList seen;
        for (const QJsonValue &v : found)
            seen << v.toObject().value(QStringLiteral("text")).toString();
        QVERIFY(seen.contains(kNumber));
        QVERIFY(seen.contains(QStringLiteral("{\\fSimSun;\\C5;(A1)}")));
        QVERIFY(seen.contains(QStringLiteral("{\\fSimSun;\\C2;(A2)}")));
        QVERIFY(seen.contains(QStringLiteral("{\\fSimSun;展位(C9)}")));
        // Legend lines are the last MTEXTs; this check counts on four of them.
        const QJsonObject legend = found.at(found.size() - 1).toObject();
        const QJsonObject firstLegend = found.at(found.size() - 4).toObject();
        QCOMPARE(firstLegend.value(QStringLiteral("text")).toString(), QStringLiteral("{\\fSimSun;\\C5;<>A1 甲公司}"));
        QCOMPARE(firstLegend.value(QStringLiteral("color")).toInt(), 5);
        QCOMPARE(firstLegend.value(QStringLiteral("w")).toDouble(), 7000.0);
        QCOMPARE(firstLegend.value(QStringLiteral("h")).toDouble(), 250.0);
        QCOMPARE(firstLegend.value(QStringLiteral("x")).toDouble(), 100.0);
        // 4750 is the number's lower edge: its insertion y of 5000 minus height 250, as a top-left
        // text.
        QCOMPARE(firstLegend.value(QStringLiteral("y")).toDouble(), 4750.0 - 45.0);
        // The last of the four legend lines sits 4 × 45 below that edge, at 4570.
        QCOMPARE(legend.value(QStringLiteral("y")).toDouble(), 4750.0 - 4 * 45.0);
    }
};

FX_TEST_MAIN_NODB(TestDrawing)
#include "tst_drawing.moc"
