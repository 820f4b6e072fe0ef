#pragma once
#include <QApplication>
#include <QtTest>

namespace fxtest {
// "sqlite" or "pg", from the CTest run.
QString engine();
bool isPostgres();
// False when this run asks for PostgreSQL and no server was started for the tests.
bool engineAvailable();
// Puts the scripted dialogs and recording launcher in place for the whole test program.
void installSeams();
}

// A test program that runs once per engine.
#define FX_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char *argv[])                                                              \
    {                                                                                             \
        QApplication app(argc, argv);                                                             \
        if (!fxtest::engineAvailable())                                                           \
            return 77;                                                                            \
        fxtest::installSeams();                                                                   \
        TestClass tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                     \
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
        return QTest::qExec(&tc, argc, argv);                                                     \
    }
