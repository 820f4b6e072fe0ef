// The date box: its one reading of a text, and a box whose text is its value.
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "ui/DateBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {
const QString kNotADate = QStringLiteral(" 数据类型不正确，应该为日期型如 2000-06-07");
}

class TestDateBox : public FxTestCase
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        scriptedDialogs().calls.clear();
        FxTestCase::cleanup();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("date");
        const int date = DateText::Date, refused = DateText::Refused;
        QTest::newRow("whole") << "2027-06-08" << date << QDate(2027, 6, 8);
        QTest::newRow("one-digit month and day") << "2027-6-8" << date << QDate(2027, 6, 8);
        QTest::newRow("one-digit month") << "2026-1-02" << date << QDate(2026, 1, 2);
        QTest::newRow("leap day") << "2028-2-29" << date << QDate(2028, 2, 29);
        QTest::newRow("empty") << "" << int(DateText::Empty) << QDate();
        QTest::newRow("no such day") << "2027-02-30" << refused << QDate();
        QTest::newRow("day 0") << "2025-3-0" << refused << QDate();
        QTest::newRow("month 13") << "2027-13-1" << refused << QDate();
        QTest::newRow("not a leap year") << "2027-2-29" << refused << QDate();
        QTest::newRow("two-digit year") << "26-3-1" << refused << QDate();
        QTest::newRow("five-digit year") << "20270-3-1" << refused << QDate();
        QTest::newRow("three-digit day") << "2027-3-001" << refused << QDate();
        QTest::newRow("half typed") << "2025-03-" << refused << QDate();
        QTest::newRow("other separator") << "2027/6/8" << refused << QDate();
        QTest::newRow("no separator") << "20270608" << refused << QDate();
        QTest::newRow("Chinese") << "2027年6月8日" << refused << QDate();
        QTest::newRow("full-width digits") << "２０２７-6-8" << refused << QDate();
        QTest::newRow("leading space") << " 2027-6-8" << refused << QDate();
        QTest::newRow("trailing space") << "2027-6-8 " << refused << QDate();
        QTest::newRow("inner space") << "2027- 6-8" << refused << QDate();
        QTest::newRow("blanks only") << "   " << refused << QDate();
        QTest::newRow("two dates") << "2026-10-2027-02-30" << refused << QDate();
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QDate, date);
        const DateText t = parseDateText(text);
        QCOMPARE(int(t.kind), kind);
        QCOMPARE(t.date, date);
    }

    // What the box shows is what it gives: typed, pasted and picked text stays as it is, the
    // focus stays in the box, and a text that is no date is refused once per reading, in the
    // words of its label; an empty box holds no date, or is refused where it must hold one.
    void textIsValue()
    {
        QWidget form;
        auto *layout = new QFormLayout(&form);
        auto *box = new NullableDateEdit(&form);
        box->setObjectName(QStringLiteral("datDay"));
        auto *next = new QLineEdit(&form);
        layout->addRow(QStringLiteral("开始时间:"), box);
        layout->addRow(QStringLiteral("其它:"), next);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        box->setValue(QDate(2026, 5, 1));
        QCOMPARE(box->text(), QStringLiteral("2026-05-01"));

        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("2026-1-2"));
        QCOMPARE(box->text(), QStringLiteral("2026-1-2"));
        QVERIFY(box->hasFocus());
        QDate d;
        QVERIFY(box->take(&d));
        QCOMPARE(d, QDate(2026, 1, 2));

        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("26-3-1"));
        QVERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab); // leaving takes nothing, tells nothing
        QVERIFY(next->hasFocus());
        QCOMPARE(box->text(), QStringLiteral("26-3-1"));
        QVERIFY(scriptedDialogs().calls.isEmpty());
        d = QDate(2000, 1, 1);
        QVERIFY(!box->take(&d));
        QVERIFY(!d.isValid());
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("开始时间") + kNotADate});
        QCOMPARE(scriptedDialogs().last().title, QStringLiteral("提示"));
        QVERIFY(box->hasFocus());
        QCOMPARE(box->selectedText(), QStringLiteral("26-3-1"));

        // A paste is typing: Ctrl+V into a date partly deleted gives both parts.
        QGuiApplication::clipboard()->setText(QStringLiteral("2027-02-30"));
        box->setText(QStringLiteral("2026-10-20"));
        box->end(false);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("2026-10-2027-02-30"));

        // Empty: no date, or refused where a date is needed.
        box->clear();
        QVERIFY(box->take(&d));
        QVERIFY(!d.isValid());
        box->setAllowsEmpty(false);
        scriptedDialogs().calls.clear();
        QVERIFY(!box->take(&d));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("开始时间") + kNotADate});

        // A day picked from the calendar is shown as a date given.
        box->showCalendar();
        QCalendarWidget *calendar = box->calendarWidget();
        QVERIFY(calendar && calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate::currentDate()); // the text is no date
        emit calendar->clicked(QDate(2027, 6, 8));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(box->text(), QStringLiteral("2027-06-08"));
        QVERIFY(box->dropButton()->isVisible());
    }

    // A checkable box: unticked holds no date and keeps its text; typing ticks it, emptying
    // unticks it; a caption set names it in its message.
    void checkable()
    {
        NullableDateEdit box;
        box.setCheckable(true);
        box.setCaption(QStringLiteral("回函日期"));
        box.setNull(QDate(2026, 3, 4));
        QCOMPARE(box.text(), QStringLiteral("2026-03-04"));
        QVERIFY(!box.checkBox()->isChecked());
        QDate d(2000, 1, 1);
        QVERIFY(box.take(&d));
        QVERIFY(!d.isValid());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("2025-3-0"));
        QVERIFY(box.checkBox()->isChecked());
        QVERIFY(!box.take(&d));
        QCOMPARE(scriptedDialogs().messages(), QStringList{QStringLiteral("回函日期") + kNotADate});
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Delete);
        QVERIFY(!box.checkBox()->isChecked());
        box.setValue(QDate(2026, 5, 6));
        QVERIFY(box.checkBox()->isChecked());
        QVERIFY(box.take(&d));
        QCOMPARE(d, QDate(2026, 5, 6));
    }
};

FX_TEST_MAIN_NODB(TestDateBox)
#include "tst_datebox.moc"
