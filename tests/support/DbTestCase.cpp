/*
 * Makes a new database for each test, with session temporary tables on request, and drops it only
 * after the base cleanup has run.
 */
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"

#include "core/Connection.h"
#include "core/Session.h"

bool DbTestCase::freshDb(bool withSessionTables)
{
    m_db = std::make_unique<TestDb>();
    // Cleared before the check, so a failed setup also leaves no answers from an earlier test.
    scriptedDialogs().clear();
    if (!m_db->ok()) {
        qWarning("no test database: %s", qPrintable(m_db->error()));
        return false;
    }
    if (withSessionTables && !prepareDataConnection(dataConnection())) {
        qWarning("the session's temporary tables could not be made");
        return false;
    }
    return true;
}

void DbTestCase::init()
{
    QVERIFY(freshDb());
}

void DbTestCase::cleanup()
{
    FxTestCase::cleanup();
    m_db.reset();
}
