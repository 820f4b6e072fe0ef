#pragma once
#include "codes/CodeTreeTable.h"
#include "core/Sql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct SubtreeMoveResult
{
    enum Kind {
        Moved,
        Refused,   // the target is the marked node or below it, or nothing is marked; or the
                   // write refused for a reason of its own (refusal)
        Vanished,  // the marked node (or the target) no longer exists
        TooDeep,   // the deepest moved node would come below the depth limit
        Clash,     // the moved node's new code exists
        Failed     // a statement failed; the transaction was rolled back
    };
    Kind kind = Failed;
    QString newCode;        // the moved node's new full code
    QString oldParentCode;  // "" for a top-level node
    bool oldParentLeaf = false;
    QSqlError error;
    QString refusal;        // the write's own refusal text (the session's operator gone, ...)
};

// Moves the node with the full code `mark` and its subtree under the node `target` ("" for
// the top level), in one write step: full codes, full names, levels, the moved node's
// parent ID, the leaf flags of both parents (from the stored rows) and the rows of the
// follow table. The moved node keeps its last segment.
SubtreeMoveResult moveSubtree(const QSqlDatabase &db, const CodeTreeTable &t, const QString &mark,
                              const QString &target);

// "select 1 from T where substr(code,1,length(?)) = ? and code <> ?": the stored children test.
QString descendantsCondition(const CodeTreeTable &t, const QString &alias = {});

