#pragma once
// The reads of one user action made to fail as a busy table makes them fail: held by another
// workstation (a real lock), or failed by the program's own seam. What the user was told then.
#include "support/FxTest.h"
#include "support/ScriptedDialogs.h"
#include "support/SecondWorkstation.h"

#include "core/DbFailure.h"

#include <QStringList>

namespace heldreads {

inline const QString kBusy = QStringLiteral("数据正被其他用户使用，请稍后再试。");

// Every message shown since the last clear, joined.
inline QString told()
{
    return scriptedDialogs().messages().join(QLatin1Char('|'));
}

// Exactly one message, and it says the data is in use.
inline bool toldBusyOnce()
{
    const QStringList m = scriptedDialogs().messages();
    return m.size() == 1 && m.first().contains(kBusy);
}

// The next action's reads fail from its first on: `table` held by `other` (reads too), or the
// seam's busy failure. False when the hold could not be taken.
inline bool failNextReads(SecondWorkstation &other, bool realLock, const QString &table)
{
    if (realLock)
        return other.hold(table, true);
    readfault::failInNextAction(1, fxtest::isPostgres() ? QStringLiteral("55P03") : QStringLiteral("5"));
    return true;
}

// Ends the failing action: the hold released, the seam disarmed, the messages cleared.
inline void endFailure(SecondWorkstation &other)
{
    readfault::disarm();
    other.release();
    fxtest::endAction();
    scriptedDialogs().clear();
}

} // namespace heldreads
