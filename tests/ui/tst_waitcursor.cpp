#include "support/FxTest.h"
#include "support/MdiWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/WindowDriver.h"

#include "companies/CompanyFixture.h"
#include "companies/frmCompany.h"
#include "core/BaseMdl.h"
#include "core/Sql.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QTableView>

namespace {

using fxtest::child;

bool hourglass()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Whether the hourglass was up as each statement holding a text started (the work the user
// waits for begins with its statement).
struct StatementWatch
{
    QList<bool> up;
    explicit StatementWatch(const QString &part)
    {
        setRecordSetObserver([this, part](const QString &sql, const QVariantList &) {
            if (sql.contains(part))
                up << hourglass();
        });
    }
    ~StatementWatch() { setRecordSetObserver({}); }
};

// The scripted dialogs, noting whether each message box came up under the hourglass.
struct BoxWatch : Dialogs
{
    QList<bool> up;
    BoxWatch() { setDialogs(this); }
    ~BoxWatch() override { setDialogs(&scriptedDialogs()); }
    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override
    {
        up << hourglass();
        return scriptedDialogs().message(text, title, icon, buttons);
    }
    bool inputText(const QString &p, const QString &t, const QString &d, QString *a) override
    {
        return scriptedDialogs().inputText(p, t, d, a);
    }
    bool inputPassword(const QString &p, const QString &t, QString *a) override
    {
        return scriptedDialogs().inputPassword(p, t, a);
    }
    bool inputLogin(const QString &p, const QString &t, QString *u, QString *pw) override
    {
        return scriptedDialogs().inputLogin(p, t, u, pw);
    }
    QString openFileName(const QString &t, const QString &d, const QString &f) override
    {
        return scriptedDialogs().openFileName(t, d, f);
    }
    QString saveFileName(const QString &t, const QString &d, const QString &f) override
    {
        return scriptedDialogs().saveFileName(t, d, f);
    }
};

const QString kListPart = QStringLiteral("FROM Company a");

} // namespace

class TestWaitCursor : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(freshDb(true));
        gFairID = QStringLiteral("0001");
        fixture::companies();
    }

    // The company list is read under the hourglass, opened or refreshed, and the usual pointer
    // is back afterwards; a list that cannot be read is told without the hourglass.
    void companyListUnderHourglass()
    {
        StatementWatch list(kListPart);
        MdiWindow<frmCompany> o;
        QVERIFY(!list.up.isEmpty());
        QVERIFY(!list.up.contains(false));
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(gridModel(child<QTableView>(o.w, "gridList"))->rowCount(), 5);

        WindowDriver d(o.w);
        list.up.clear();
        d.clickToolbar(QStringLiteral("refresh"));
        QCOMPARE(list.up, QList<bool>{true});
        QVERIFY(!QGuiApplication::overrideCursor());

        // Another workstation takes the table away: the refresh fails and says so.
        QVERIFY(fixture::run("ALTER TABLE Company RENAME TO company_gone"));
        BoxWatch boxes;
        list.up.clear();
        d.clickToolbar(QStringLiteral("refresh"));
        QCOMPARE(list.up, QList<bool>{true});
        QVERIFY(!boxes.up.isEmpty());
        QVERIFY2(!boxes.up.contains(true), "a message box came up under the hourglass");
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(gridModel(child<QTableView>(o.w, "gridList"))->rowCount(), 5); // kept as it was
    }

    // The shared fills: the hourglass before the statement, the pointer after it, and none on
    // the box of a failed fill.
    void sharedFills_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("fails");
        for (const char *fill : {"FillGrid", "BindGrid", "FillListBox"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 reads").arg(fill))) << QString::fromLatin1(fill) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 fails").arg(fill))) << QString::fromLatin1(fill) << true;
        }
    }
    void sharedFills()
    {
        QFETCH(QString, fill);
        QFETCH(bool, fails);
        const QString sql = fails ? QStringLiteral("SELECT CompanyID, CompanyName FROM no_such_table")
                                  : QStringLiteral("SELECT CompanyID, CompanyName FROM Company ORDER BY CompanyID");
        StatementWatch statement(QStringLiteral("CompanyID, CompanyName FROM"));
        BoxWatch boxes;
        QTableView grid;
        QListWidget list;
        if (fill == QLatin1String("FillGrid"))
            FillGrid(sql, gridModel(&grid));
        else if (fill == QLatin1String("BindGrid"))
            BindGrid(&grid, sql);
        else
            FillListBox(&list, sql);
        QCOMPARE(statement.up, QList<bool>{true});
        QCOMPARE(boxes.up, fails ? QList<bool>{false} : QList<bool>{});
        QVERIFY(!QGuiApplication::overrideCursor());
        if (!fails)
            QCOMPARE(fill == QLatin1String("FillListBox") ? list.count() : gridModel(&grid)->rowCount(), 5);
    }
};

FX_TEST_MAIN(TestWaitCursor)
#include "tst_waitcursor.moc"
