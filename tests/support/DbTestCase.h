#pragma once
#include "support/FxTest.h"
#include "support/TestDb.h"

#include <memory>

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
