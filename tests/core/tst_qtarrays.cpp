#include "support/FxTest.h"

#include "core/QtArrays.h"

#include <QThread>

#include <limits>
#include <thread>
#include <vector>

using namespace qtarrays;

namespace {

// Texts cut from shared blocks, written as the row reader writes them (ASCII: one unit each).
QStringList cutTexts(TextBlocks &blocks, const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        char16_t *at = blocks.room(t.size());
        std::copy(t.utf16(), t.utf16() + t.size(), at);
        out << blocks.take(at, t.size());
    }
    return out;
}

QStringList numbered(const QString &stem, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << stem + QString::number(i);
    return out;
}

} // namespace

// Qt's containers made from Qt's private layout must behave, in every way a caller can use
// them, as the ones Qt makes itself: counts, copies on write, growth, threads, capacity.
// None of this needs a database.
class TestQtArrays : public FxTestCase
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("behaviour");
        for (const char *row : {"references after the result dies", "detach on write", "sole owner appends",
                                "sole owner prepends", "shared neighbour appends", "capacity", "a block per 8192 units"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void texts()
    {
        QFETCH(QString, behaviour);
        QStringList kept;
        {
            TextBlocks blocks;
            const QStringList texts = cutTexts(blocks, numbered(QStringLiteral("text "), 100));
            // While the reader lives, it holds the block and the unused references it paid for.
            QVERIFY(TextBlocks::references(texts.at(0)) > 100);
            if (behaviour == QLatin1String("a block per 8192 units")) {
                // Long enough texts fill a block; the next text starts another.
                TextBlocks more;
                const QStringList big = cutTexts(more, {QString(5000, u'a'), QString(3000, u'b'), QString(500, u'c')});
                QVERIFY(big.at(0).constData() + 5001 == big.at(1).constData());
                QVERIFY(big.at(1).constData() + 3001 != big.at(2).constData());
                QCOMPARE(big.at(2), QString(500, u'c'));
                return;
            }
            kept << texts.at(10) << texts.at(11) << texts.at(99);
        }
        // The reader and the other 97 texts are gone: the block is held by exactly the texts
        // kept (an off-by-one count shows here, long before it corrupts a heap).
        for (const QString &t : std::as_const(kept))
            QCOMPARE(TextBlocks::references(t), 3);
        QCOMPARE(kept, (QStringList{"text 10", "text 11", "text 99"}));
        const QChar *neighbour = kept.at(1).constData();

        if (behaviour == QLatin1String("references after the result dies")) {
            kept.removeLast();
            QCOMPARE(TextBlocks::references(kept.at(0)), 2);
            QString copy = kept.at(0);
            QCOMPARE(TextBlocks::references(kept.at(0)), 3);
            copy.clear();
            QCOMPARE(TextBlocks::references(kept.at(0)), 2);
        } else if (behaviour == QLatin1String("detach on write")) {
            QString changed = kept.at(0);
            changed[0] = u'T';
            QCOMPARE(changed, QStringLiteral("Text 10"));
            QCOMPARE(kept.at(0), QStringLiteral("text 10"));
            QCOMPARE(TextBlocks::references(changed), 1);
            QCOMPARE(TextBlocks::references(kept.at(0)), 3);
        } else if (behaviour == QLatin1String("sole owner appends") || behaviour == QLatin1String("sole owner prepends")) {
            // The last text of the block owns it alone: growing it in place must leave every
            // other text (gone already) out of it, and the text whole and terminated.
            QString last = kept.takeLast();
            kept.clear();
            QCOMPARE(TextBlocks::references(last), 1);
            const bool append = behaviour == QLatin1String("sole owner appends");
            for (int i = 0; i < 3000; ++i)
                append ? last.append(u'#') : last.prepend(u'#');
            QCOMPARE(last.size(), 7 + 3000);
            QCOMPARE(append ? last.left(7) : last.right(7), QStringLiteral("text 99"));
            QCOMPARE(last.count(u'#'), 3000);
            QCOMPARE(last.utf16()[last.size()], u'\0');
        } else if (behaviour == QLatin1String("shared neighbour appends")) {
            // A text whose block others still use is copied before it grows: its neighbour in the
            // block keeps its units.
            kept[0].append(QStringLiteral(" and more"));
            kept[0].prepend(QStringLiteral("and "));
            QCOMPARE(kept.at(0), QStringLiteral("and text 10 and more"));
            QCOMPARE(kept.at(1), QStringLiteral("text 11"));
            QVERIFY(kept.at(1).constData() == neighbour);
            QCOMPARE(kept.at(1).utf16()[7], u'\0');
        } else if (behaviour == QLatin1String("capacity")) {
            // Qt reports the block's size; what a text may grow into in place is the block less
            // what lies before it, and reserving, squeezing or resizing keeps the text and its
            // neighbours intact.
            QString t = kept.at(0);
            QCOMPARE(t.capacity(), TextBlocks::kBlockUnits);
            QVERIFY(t.capacity() >= t.size());
            t.reserve(t.capacity());
            t.squeeze();
            QCOMPARE(t.capacity(), t.size());
            QCOMPARE(t, QStringLiteral("text 10"));
            kept[2].resize(3);
            QCOMPARE(kept.at(2), QStringLiteral("tex"));
            QCOMPARE(kept.at(1), QStringLiteral("text 11"));
        }
    }

    void textsAcrossThreads()
    {
        // Texts made on four threads (as a large result's slices are), then copied and dropped
        // on others at once: every block ends with exactly the references of the texts left.
        constexpr int kThreads = 4, kTexts = 20000;
        std::vector<QStringList> made(kThreads);
        {
            std::vector<std::thread> threads;
            for (int k = 0; k < kThreads; ++k)
                threads.emplace_back([&made, k] {
                    TextBlocks blocks;
                    made[size_t(k)] = cutTexts(blocks, numbered(QStringLiteral("t%1 ").arg(k), kTexts));
                });
            for (std::thread &t : threads)
                t.join();
        }
        std::vector<QStringList> copies(kThreads);
        {
            std::vector<std::thread> threads;
            for (int k = 0; k < kThreads; ++k)
                threads.emplace_back([&made, &copies, k] {
                    // Keep every tenth text of the next thread's, drop all of this one's.
                    const QStringList &other = made[size_t((k + 1) % kThreads)];
                    for (int i = 0; i < other.size(); i += 10)
                        copies[size_t(k)] << other.at(i);
                });
            for (std::thread &t : threads)
                t.join();
            for (QStringList &m : made)
                m.clear();
        }
        for (int k = 0; k < kThreads; ++k) {
            const QStringList &c = copies[size_t(k)];
            QCOMPARE(c.size(), kTexts / 10);
            QCOMPARE(c.first(), QStringLiteral("t%1 0").arg((k + 1) % kThreads));
            // Texts of one block: each holds one reference, nothing else does.
            int inFirstBlock = 0;
            const void *block = c.first().constData();
            for (const QString &t : c)
                if (t.constData() >= block && t.constData() < static_cast<const QChar *>(block) + TextBlocks::kBlockUnits)
                    ++inFirstBlock;
            QCOMPARE(TextBlocks::references(c.first()), inFirstBlock);
        }
    }

    void cells_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<bool>("made");
        QTest::newRow("cells made and adopted") << qsizetype(1000) << true;
        QTest::newRow("none") << qsizetype(0) << false;
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's allocator stops the program instead of failing
        QTest::newRow("more than memory") << (qsizetype(1) << 50) << false;
#endif
        QTest::newRow("size overflows") << (std::numeric_limits<qsizetype>::max() / 4) << false;
    }
    void cells()
    {
        QFETCH(qsizetype, count);
        QFETCH(bool, made);
        CellStorage storage(count);
        QCOMPARE(!storage.isNull(), made);
        if (!made) {
            QVERIFY(storage.adopt().isEmpty());
            return;
        }
        for (qsizetype i = 0; i < count; ++i)
            new (storage.data() + i) QVariant(QStringLiteral("cell %1").arg(i));
        QVector<QVariant> list = storage.adopt();
        QVERIFY(storage.isNull());
        QCOMPARE(list.size(), count);
        QVERIFY(list.capacity() >= count);
        QCOMPARE(CellStorage::references(list), 1);
        QCOMPARE(list.at(count - 1).toString(), QStringLiteral("cell %1").arg(count - 1));
        // Shared, then written: the copy detaches, the list keeps its cells.
        QVector<QVariant> copy = list;
        QCOMPARE(CellStorage::references(list), 2);
        copy[0] = QVariant(42);
        QCOMPARE(CellStorage::references(list), 1);
        QCOMPARE(list.at(0).toString(), QStringLiteral("cell 0"));
        // The sole owner grows at both ends.
        list.append(QVariant(QStringLiteral("after")));
        list.prepend(QVariant(QStringLiteral("before")));
        QCOMPARE(list.size(), count + 2);
        QCOMPARE(list.first().toString(), QStringLiteral("before"));
        QCOMPARE(list.at(1).toString(), QStringLiteral("cell 0"));
        QCOMPARE(list.last().toString(), QStringLiteral("after"));
    }
};

FX_TEST_MAIN_NODB(TestQtArrays)
#include "tst_qtarrays.moc"
