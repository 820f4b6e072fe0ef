#pragma once
#include "support/TestDb.h"

#include "core/BaseMdl.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <memory>

// A condition waited for may take far longer than Qt Test's 5 s on two busy cores under the
// sanitizers; waiting longer costs nothing when it holds, so every QTRY waits up to half a minute.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

namespace fxtest {
// "sqlite" or "pg", from the CTest run.
QString engine();
bool isPostgres();
// False when this run asks for PostgreSQL and no server was started for the tests.
bool engineAvailable();
// Puts the scripted dialogs and recording launcher in place for the whole test program.
void installSeams();
// How many times slower the sanitizers' build runs: time bounds are widened by it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 10;
#else
constexpr int kSlowdown = 1;
#endif
// The test program's exit status: a test class that is no FxTestCase still fails when the
// last scripted answers were never asked for.
int finish(int status);
// The share of a long generated table this run takes, so that CTest can run the parts side by
// side: FAIRDEX_TEST_PART "i/n" takes every n-th unit from the i-th (1 <= i <= n); unset (or
// malformed), every unit. What a unit is (a row, a script) is the table's own.
bool inPart(int unit);
// True in the first part, or when the table is not cut: where the functions that are not part of
// the table run.
inline bool firstPart() { return inPart(0); }
// The session the fixtures sign in to: fair 0001 (春季展), operator 01 (管理员), on 2026-05-01.
inline void signInToSpringFair()
{
    gFairID = QStringLiteral("0001");
    gFairName = QStringLiteral("春季展");
    gOperatorID = QStringLiteral("01");
    gOperatorName = QStringLiteral("管理员");
    gLoginDate = QDate(2026, 5, 1);
}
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

// Base of the test classes that want a fresh database for every test function: init() makes
// it, cleanup() checks that the scripted answers were all used and drops it. A class that
// seeds rows or sets the session in an init() of its own begins it with QVERIFY(freshDb()).
// A cleanup() of its own calls DbTestCase::cleanup() last, or, where the answers are to be
// checked before its windows close, FxTestCase::cleanup() first and m_db.reset() last.
class DbTestCase : public FxTestCase
{
    Q_OBJECT
protected:
    // A fresh database with the shared connection opened on it, and no scripted answers or
    // messages left from before. withSessionTables: also the temporary tables a signed-in
    // session has. False, with the reason logged, when the database could not be made.
    bool freshDb(bool withSessionTables = false);

    std::unique_ptr<TestDb> m_db;

protected slots:
    void init();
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
