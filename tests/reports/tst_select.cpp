#include "support/FxTest.h"
#include "support/HeldReads.h"
#include "support/SecondWorkstation.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"
#include "reports/tst_reportfixture.h"

#include "reports/ReportQuery.h"
#include "reports/frmSelect.h"
#include "ui/DateBox.h"
#include "ui/ReadParts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace fieldfilter;

namespace {

using fxtest::child;

// Picks an item by its caption, a relation by its label, types the value, sets the join and
// presses 添加条件.
void addLine(frmSelect *f, bool orJoin, const QString &caption, const QString &relation, const QString &value,
             const QDate &date = {})
{
    auto *item = child<QComboBox>(f, "cboItem");
    int index = -1;
    for (int i = 0; i < item->count(); ++i)
        if (item->itemData(i).value<Item>().caption == caption)
            index = i;
    QVERIFY2(index >= 0, qPrintable(caption));
    item->setCurrentIndex(index);
    f->chooseItem(index);
    auto *rel = child<QComboBox>(f, "cboRelation");
    rel->setCurrentIndex(rel->findText(relation));
    QVERIFY2(rel->currentIndex() >= 0, qPrintable(relation));
    if (date.isValid())
        child<NullableDateEdit>(f, "dateValue")->setValue(date);
    else
        child<QLineEdit>(f, "txtValue")->setText(value);
    (orJoin ? child<QRadioButton>(f, "optOr") : child<QRadioButton>(f, "optAnd"))->setChecked(true);
    child<QPushButton>(f, "cmdNext")->click();
}

QStringList shownLines(frmSelect *f)
{
    QStringList out;
    auto *list = child<QListWidget>(f, "lstResult");
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

struct Shown
{
    bool confirmed = false;
    QString delivered;
    bool wasDelivered = false;
};

// Shows the dialog for a type and runs the steps inside it; steps that leave it open end
// with 关闭.
Shown show(const QString &type, const std::function<void(frmSelect *)> &steps)
{
    Shown s;
    QTimer::singleShot(0, [&] {
        frmSelect *f = frmSelect::existing();
        steps(f);
        if (frmSelect::existing() && frmSelect::existing()->isVisible())
            child<QPushButton>(frmSelect::existing(), "cmdCancel")->click();
    });
    s.confirmed = frmSelect::showFor(nullptr, type, [&](const QString &c) {
        s.delivered = c;
        s.wasDelivered = true;
    });
    return s;
}

QStringList reportRows(const QString &activeWhere)
{
    report::ReportChoices ch;
    ch.typeCode = QStringLiteral("01");
    ch.columns.add(QStringLiteral("a.activedetailid"), QStringLiteral("活动明细代码"));
    ch.orderExpression = QStringLiteral("a.activedetailid");
    ch.activeWhere = activeWhere;
    const RecordSet rs = RecordSet::query(dataConnection(), report::ReportQuery::compose(ch).sql());
    if (!rs.ok())
        return {QStringLiteral("failed: ") + rs.errorText()};
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.value(r, 1).toString();
    return out;
}

// The captions the item list offers.
QStringList itemCaptions(frmSelect *f)
{
    QStringList out;
    auto *item = child<QComboBox>(f, "cboItem");
    for (int i = 0; i < item->count(); ++i)
        out << item->itemData(i).value<Item>().caption;
    return out;
}

// The dialog shown by a click of the report builder: one user action, the steps run inside it.
Shown showInAction(const QString &type, const std::function<void(frmSelect *)> &steps)
{
    Shown s;
    fxtest::userAction([&] { s = show(type, steps); });
    return s;
}

QString kBusyCode() { return fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"); }

} // namespace

class SelectTest : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb());
        rfx::fill();
        gFairID = QStringLiteral("0001");
        gLoginDate = QDate(2026, 5, 1);
    }
    void cleanup()
    {
        if (frmSelect *f = frmSelect::existing())
            delete f;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DbTestCase::cleanup();
    }

    // The lines as shown and handed over: c1 并且 c2 或者 c3 are the rows of (c1 AND c2) OR c3;
    // the only line shows five blanks for its join.
    void linesAndHandOver()
    {
        const Shown s = show("01", [](frmSelect *f) {
            addLine(f, true, QStringLiteral("数量"), QStringLiteral("大  于"), QStringLiteral("1"));
            QCOMPARE(shownLines(f), QStringList{QStringLiteral("     数量      大  于  1")});
            addLine(f, false, QStringLiteral("单价"), QStringLiteral("等  于"), QStringLiteral("100"));
            addLine(f, true, QStringLiteral("资源名称"),
                    QStringLiteral("不等于"), QStringLiteral("展位A"));
            addLine(f, false, QStringLiteral("搭建日期"), QStringLiteral("大  于"), {}, QDate(2026, 3, 1));
            QCOMPARE(shownLines(f).mid(1), (QStringList{QStringLiteral("并且 单价      等  于  100"),
                                                        QStringLiteral("或者 资源名称    不等于   展位A"),
                                                        QStringLiteral("并且 搭建日期    大  于  2026-03-01")}));
            child<QPushButton>(f, "cmdFind")->click();
        });
        QVERIFY(s.confirmed);
        QVERIFY(frmSelect::existing() && !frmSelect::existing()->isVisible());
        // (amount > 1 AND price = 100) OR (resourcename <> '展位A' AND date > 2026-03-01): d1, d3, d2
        QCOMPARE(reportRows(s.delivered), (QStringList{rfx::d1(), rfx::d2(), rfx::d3()}));
    }

    void handOverCases()
    {
        // No lines: every row.
        Shown s = show("01", [](frmSelect *f) { child<QPushButton>(f, "cmdFind")->click(); });
        QCOMPARE(s.delivered, QStringLiteral(" 1=1 "));
        QCOMPARE(reportRows(s.delivered).size(), 5);
        // One 或者 line: its condition alone.
        s = show("01", [](frmSelect *f) {
            addLine(f, true, QStringLiteral("单价"), QStringLiteral("等  于"), QStringLiteral("80"));
            child<QPushButton>(f, "cmdFind")->click();
        });
        QCOMPARE(reportRows(s.delivered), QStringList{rfx::d5()});
        // The first line removed: the second one's join is dropped, its label stays.
        s = show("01", [](frmSelect *f) {
            child<QPushButton>(f, "cmdClear")->click();
            addLine(f, false, QStringLiteral("单价"), QStringLiteral("等  于"), QStringLiteral("80"));
            addLine(f, false, QStringLiteral("单价"), QStringLiteral("等  于"), QStringLiteral("150"));
            auto *list = child<QListWidget>(f, "lstResult");
            list->setCurrentRow(0);
            child<QPushButton>(f, "cmdDelete")->click();
            QCOMPARE(shownLines(f), QStringList{QStringLiteral("并且 单价      等  于  150")});
            child<QPushButton>(f, "cmdFind")->click();
        });
        QCOMPARE(reportRows(s.delivered), QStringList{rfx::d4()});
    }

    // A field whose name holds ";" filters its own column; a quote in a value is a quote.
    void oddFieldName()
    {
        const Shown s = show("01", [](frmSelect *f) {
            addLine(f, false, rfx::kOddName, QStringLiteral("包  含"), QStringLiteral("'S 50%"));
            QCOMPARE(shownLines(f), QStringList{QStringLiteral("     备注\"x];  包  含  'S 50%")});
            child<QPushButton>(f, "cmdFind")->click();
        });
        QCOMPARE(reportRows(s.delivered), QStringList{rfx::d2()});
    }

    void refusals()
    {
        const Shown s = show("01", [](frmSelect *f) {
            child<QPushButton>(f, "cmdNext")->click();
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("查找项目不能为空"));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            auto *item = child<QComboBox>(f, "cboItem");
            item->setCurrentIndex(3);
            f->chooseItem(3);
            child<QPushButton>(f, "cmdNext")->click();
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("关系不能为空"));
            addLine(f, false, QStringLiteral("单价"), QStringLiteral("大  于"), QStringLiteral("0) or (1=1"));
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("单价 数据类型不正确，应该为数字"));
            QCOMPARE(scriptedDialogs().last().title, QStringLiteral("错误"));
            QVERIFY(shownLines(f).isEmpty());
            child<QPushButton>(f, "cmdDelete")->click();
            QCOMPARE(scriptedDialogs().last().text, QStringLiteral("错误代码：5  错误提示：064无效的过程调用或参数"));
            QCOMPARE(scriptedDialogs().last().icon, MsgIcon::Warning);
        });
        QVERIFY(!s.confirmed);
        QVERIFY(!s.wasDelivered);
    }

    // Each showing refreshes the company counts and lists each item once; lines survive 确定 and
    // another type, and go with 关闭 or the close box.
    void showingsAndLifetime()
    {
        QVERIFY(rfx::run(QStringLiteral("INSERT INTO faircompany (FairCompanyID, CompanyID, FairID) VALUES "
                                        "('00000000010001', '0000000001', '0001')")));
        QVERIFY(rfx::run(QStringLiteral("UPDATE Company SET FairNo = 7, ReturnStatus = 5")));
        int items = 0;
        show("01", [&](frmSelect *f) {
            items = child<QComboBox>(f, "cboItem")->count();
            addLine(f, false, QStringLiteral("数量"), QStringLiteral("大  于"), QStringLiteral("1"));
            child<QPushButton>(f, "cmdFind")->click();
        });
        QCOMPARE(items, 13);
        QCOMPARE(rfx::count(QStringLiteral("SELECT FairNo FROM Company WHERE CompanyID = '0000000001'")), 1);
        QCOMPARE(rfx::count(QStringLiteral("SELECT ReturnStatus FROM Company WHERE CompanyID = '0000000002'")), 0);
        QVERIFY(rfx::run(QStringLiteral("UPDATE Company SET FairNo = 7")));
        show("01", [&](frmSelect *f) {
            items = child<QComboBox>(f, "cboItem")->count();
            QCOMPARE(shownLines(f).size(), 1);
            child<QPushButton>(f, "cmdFind")->click();
        });
        QCOMPARE(items, 13);
        QCOMPARE(rfx::count(QStringLiteral("SELECT FairNo FROM Company WHERE CompanyID = '0000000001'")), 1);
        show("02", [&](frmSelect *f) {
            items = child<QComboBox>(f, "cboItem")->count();
            QCOMPARE(shownLines(f).size(), 1);
            // A date item puts the picker back on the business date.
            addLine(f, false, QStringLiteral("数量"), QStringLiteral("大  于"), QStringLiteral("2"));
            child<QPushButton>(f, "cmdCancel")->click();
        });
        QCOMPARE(items, 8);
        QCOMPARE(frmSelect::existing(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        show("01", [&](frmSelect *f) {
            QVERIFY(shownLines(f).isEmpty());
            QCOMPARE(child<QStackedWidget>(f, "valueSlot")->currentWidget()->objectName(), QStringLiteral("txtValue"));
            addLine(f, false, QStringLiteral("数量"), QStringLiteral("大  于"), QStringLiteral("2"));
            f->close();
        });
        QCOMPARE(frmSelect::existing(), nullptr);
    }

    // Each read of the showing failed in turn (data in use elsewhere): told once, and the item
    // list offers every item of the type or, while its fields are not read, none (never the
    // fixed items alone, as if the type had no fields). The next click reads them again.
    void fieldsNotReadOfferNothing()
    {
        QStringList all;
        readfault::countNextAction();
        showInAction("01", [&](frmSelect *f) { all = itemCaptions(f); });
        const int reads = readfault::readsCounted();
        readfault::disarm();
        QCOMPARE(all.size(), 13);
        QVERIFY(all.contains(QStringLiteral("展馆号")));
        QVERIFY2(reads >= 2, qPrintable(QString::number(reads)));
        for (int k = 1; k <= reads; ++k) {
            fxtest::endAction();
            scriptedDialogs().clear();
            readfault::failInNextAction(k, kBusyCode());
            QStringList atShowing, afterNext, told;
            bool read = true;
            const Shown s = showInAction("01", [&](frmSelect *f) {
                atShowing = itemCaptions(f);
                read = readstate::isRead(child<QComboBox>(f, "cboItem"));
                told = scriptedDialogs().messages();
                readfault::disarm();
                scriptedDialogs().clear();
                fxtest::endAction();
                // 添加条件 on a list not read reads it and says so, never that no item was chosen
                // from a list never shown; on a list read, no item is chosen yet.
                child<QPushButton>(f, "cmdNext")->click();
                QCOMPARE(scriptedDialogs().messages(),
                         QStringList{read ? QStringLiteral("查找项目不能为空") : readAgainText()});
                afterNext = itemCaptions(f);
                addLine(f, false, QStringLiteral("展馆号"), QStringLiteral("等  于"), QStringLiteral("A1"));
                child<QPushButton>(f, "cmdFind")->click();
            });
            const QString row = QStringLiteral("read %1 of %2: ").arg(k).arg(reads);
            QVERIFY2(told.size() == 1 && told.first().contains(heldreads::kBusy), qPrintable(row + told.join('|')));
            QVERIFY2(atShowing == all ? read : (atShowing.isEmpty() && !read), qPrintable(row + atShowing.join(',')));
            QCOMPARE(afterNext, all);
            QVERIFY2(s.confirmed, qPrintable(row));
            QVERIFY2(s.delivered.contains(QStringLiteral("b.field0001 = 'A1'"), Qt::CaseInsensitive), qPrintable(row + s.delivered));
        }
    }

    // Another workstation holds the type's field definitions: 确定 hands nothing over while
    // they are not read (each click told once, as data in use), and does once they are free.
    void confirmRefusedWhileFieldsHeld()
    {
        SecondWorkstation other(*m_db);
        QVERIFY(other.ok());
        QVERIFY(other.hold(QStringLiteral("ActiveDef"), true));
        QStringList toldShowing, toldConfirm;
        bool stayed = false;
        const Shown s = showInAction("01", [&](frmSelect *f) {
            toldShowing = scriptedDialogs().messages();
            QCOMPARE(child<QComboBox>(f, "cboItem")->count(), 0);
            scriptedDialogs().clear();
            fxtest::endAction();
            child<QPushButton>(f, "cmdFind")->click();
            toldConfirm = scriptedDialogs().messages();
            stayed = f->isVisible();
            other.release();
            scriptedDialogs().clear();
            fxtest::endAction();
            child<QPushButton>(f, "cmdFind")->click();
            QVERIFY2(scriptedDialogs().calls.isEmpty(), qPrintable(heldreads::told()));
        });
        other.release();
        QVERIFY2(toldShowing.size() == 1 && toldShowing.first().contains(heldreads::kBusy), qPrintable(toldShowing.join('|')));
        QVERIFY2(toldConfirm.size() == 1 && toldConfirm.first().contains(heldreads::kBusy), qPrintable(toldConfirm.join('|')));
        QVERIFY(stayed);
        QVERIFY(s.confirmed);
        QCOMPARE(s.delivered, QStringLiteral(" 1=1 "));
        QCOMPARE(itemCaptions(frmSelect::existing()).size(), 13);
    }

    void dateItemResetsPicker()
    {
        show("01", [](frmSelect *f) {
            auto *item = child<QComboBox>(f, "cboItem");
            const int date = item->findText(QStringLiteral("D 搭建日期"));
            QVERIFY(date >= 0);
            item->setCurrentIndex(date);
            f->chooseItem(date);
            auto *picker = child<NullableDateEdit>(f, "dateValue");
            QCOMPARE(child<QStackedWidget>(f, "valueSlot")->currentWidget(), picker);
            QCOMPARE(picker->text(), QStringLiteral("2026-05-01"));
            picker->setText(QStringLiteral("2020-1-1"));
            f->chooseItem(date);
            QCOMPARE(picker->text(), QStringLiteral("2026-05-01"));
            QCOMPARE(child<QComboBox>(f, "cboRelation")->currentIndex(), -1);
        });
    }
};

FX_TEST_MAIN(SelectTest)
#include "tst_select.moc"
