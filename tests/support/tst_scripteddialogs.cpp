#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "platform/Dialogs.h"

#include <QProcess>

// The scripted dialogs must catch a test that answers one confirmation too few or too many.
// The cases run in a child process of this program (a failing case there is the point), and
// the test here checks how each one ended.

namespace {

// Deletes two rows, each after a confirmation, as a record window would.
int deleteTwoRows()
{
    int deleted = 0;
    for (int i = 0; i < 2; ++i)
        if (msgBox(QStringLiteral("真的要删除吗?"), QStringLiteral("删除"), MsgIcon::Question, MsgButtons::YesNo)
            == MsgResult::Yes)
            ++deleted;
    msgBox(QStringLiteral("删除完毕"), QStringLiteral("删除"), MsgIcon::Information);
    return deleted;
}

} // namespace

class ScriptedCases : public FxTestCase
{
    Q_OBJECT
private slots:
    void exact()
    {
        scriptedDialogs().answers << MsgResult::Yes << MsgResult::No;
        QCOMPARE(deleteTwoRows(), 1);
    }
    void tooFew()
    {
        scriptedDialogs().answers << MsgResult::Yes;
        deleteTwoRows();
    }
    void tooMany()
    {
        scriptedDialogs().answers << MsgResult::Yes << MsgResult::Yes << MsgResult::Yes;
        deleteTwoRows();
    }
    void inputLeftOver()
    {
        scriptedDialogs().inputs << QStringLiteral("never asked");
    }
};

class TestScriptedDialogs : public FxTestCase
{
    Q_OBJECT
private slots:
    void casesEndAsExpected_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("exact") << "exact" << true << QString();
        QTest::newRow("one too few") << "tooFew" << false << "nobody scripted an answer to the question";
        QTest::newRow("one too many") << "tooMany" << false << "scripted but never asked: 1 answer(s)";
        QTest::newRow("input left over") << "inputLeftOver" << false << "scripted but never asked: 1 input(s)";
    }
    void casesEndAsExpected()
    {
        QFETCH(QString, function);
        QFETCH(bool, passes);
        QFETCH(QString, reason);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cases"), function});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        QVERIFY2((child.exitCode() == 0) == passes, qPrintable(out));
        QVERIFY2(out.contains(reason), qPrintable(out));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (fxtest::isPostgres())
        return 77;
    fxtest::installSeams();
    if (argc > 2 && qstrcmp(argv[1], "--cases") == 0) {
        ScriptedCases cases;
        char *args[] = {argv[0], argv[2]};
        return QTest::qExec(&cases, 2, args);
    }
    TestScriptedDialogs tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_scripteddialogs.moc"
