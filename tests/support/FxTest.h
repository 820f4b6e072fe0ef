#pragma once
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

namespace fxtest {
// "sqlite" or "pg", from the CTest run.
QString engine();
bool isPostgres();
// False when this run asks for PostgreSQL and no server was started for the tests.
bool engineAvailable();
// Puts the scripted dialogs and recording launcher in place for the whole test program.
void installSeams();
// The test program's exit status: a test class that is no FxTestCase still fails when the
// last scripted answers were never asked for.
int finish(int status);
}

// Base of every test class. After each test function it fails the test when scripted
// dialog answers were left unused (one confirmation too many). A test class with a cleanup()
// of its own calls FxTestCase::cleanup() from it.
class FxTestCase : public QObject
{
    Q_OBJECT
protected slots:
    void cleanup();
};

// A test program that runs once per engine.
#define FX_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char *argv[])                                                              \
    {                                                                                             \
        QApplication app(argc, argv);                                                             \
        if (!fxtest::engineAvailable())                                                           \
            return 77;                                                                            \
        fxtest::installSeams();                                                                   \
        TestClass tc;                                                                             \
        return fxtest::finish(QTest::qExec(&tc, argc, argv));                                     \
    }

// A test program without a database: runs in the SQLite pass only.
#define FX_TEST_MAIN_NODB(TestClass)                                                              \
    int main(int argc, char *argv[])                                                              \
    {                                                                                             \
        QApplication app(argc, argv);                                                             \
        if (fxtest::isPostgres())                                                                 \
            return 77;                                                                            \
        fxtest::installSeams();                                                                   \
        TestClass tc;                                                                             \
        return fxtest::finish(QTest::qExec(&tc, argc, argv));                                     \
    }
