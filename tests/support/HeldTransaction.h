#pragma once
#include "support/TestDb.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class QThread;

// Another workstation in the middle of its own transaction, from a thread of its own: it opens
// a connection, begins, does its part (statements, or any work on its connection), and ends
// the transaction `holdMs` later, committing unless told to roll back. Meanwhile the test's own
// thread runs the program's action, which may wait for the other workstation's locks.
//
//   HeldTransaction other(db, {"DELETE FROM fairinfo WHERE FairID = '0001'"}, 1500);
//   QVERIFY(other.waitBegun());   // the delete is made, not yet committed
//   d.clickToolbar("保存");        // waits for the other workstation, then finds it gone
//   QVERIFY(other.waitEnded());   // committed
class HeldTransaction
{
public:
    using Work = std::function<bool(const QSqlDatabase &db)>;

    HeldTransaction(const TestDb &db, const QStringList &statements, int holdMs, bool commit = true);
    HeldTransaction(const TestDb &db, Work work, int holdMs, bool commit = true);
    ~HeldTransaction();
    HeldTransaction(const HeldTransaction &) = delete;
    HeldTransaction &operator=(const HeldTransaction &) = delete;

    // True once the transaction has begun and its part is done; false when either failed (why()).
    bool waitBegun();
    // True once the transaction has ended as asked.
    bool waitEnded();
    QString why() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
};
