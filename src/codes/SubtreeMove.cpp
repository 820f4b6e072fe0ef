#include "codes/SubtreeMove.h"

#include "core/Sql.h"
#include "core/WriteStep.h"

#include <QSqlQuery>

QString descendantsCondition(const CodeTreeTable &t, const QString &alias)
{
    const QString c = alias.isEmpty() ? t.codeCol : alias + QLatin1Char('.') + t.codeCol;
    return QStringLiteral("substr(%1, 1, length(?)) = ? AND %1 <> ?").arg(c);
}

namespace {
// Bound text is never Null: an empty code or name joins as empty text.
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

SubtreeMoveResult moveSubtree(const QSqlDatabase &db, const CodeTreeTable &t, const QString &mark,
                              const QString &target)
{
    SubtreeMoveResult r;
    // A mark shorter than one segment has no own segment to keep.
    if (mark.size() < t.segment || target.left(mark.size()) == mark) {
        r.kind = SubtreeMoveResult::Refused;
        return r;
    }
    const QString T = t.table;
    // One write step: the tree and its follow table locked together in the one order every
    // write step keeps (a delete of a node locks them too), before the first read, so the
    // rows read below are the rows the statements change.
    WriteStep step(db);
    QStringList tables{T};
    if (!t.followTable.isEmpty())
        tables << t.followTable;
    step.lock(tables);
    auto failed = [&]() {
        step.finish();
        r.kind = step.outcome() == WriteStep::Outcome::Refused ? SubtreeMoveResult::Refused : SubtreeMoveResult::Failed;
        r.error = step.error();
        r.refusal = step.refusalText();
        return r;
    };
    if (!step.ok())
        return failed();

    // The marked node and the target as stored now.
    const RecordSet m = step.read(
        {QStringLiteral("SELECT %1, %2, length(%3) AS codelen FROM %4 WHERE %3 = ?").arg(t.nameCol, t.fullNameCol, t.codeCol, T),
         {mark}});
    if (!step.ok())
        return failed();
    if (m.isEmpty()) {
        r.kind = SubtreeMoveResult::Vanished;
        return r;
    }
    QString targetFullName;
    QString targetOwnId;
    if (!target.isEmpty()) {
        const QString own = t.ownIdCol.isEmpty() ? QStringLiteral("''") : t.ownIdCol;
        const RecordSet tr = step.read(
            {QStringLiteral("SELECT %1, %2 AS ownid FROM %3 WHERE %4 = ?").arg(t.fullNameCol, own, T, t.codeCol), {target}});
        if (!step.ok())
            return failed();
        if (tr.isEmpty()) {
            r.kind = SubtreeMoveResult::Vanished;
            return r;
        }
        targetFullName = tr.value(0, 0).toString();
        targetOwnId = tr.value(0, 1).toString();
    }

    // Depth: the deepest stored row below the mark, counted in segments by the database.
    if (t.maxDepth > 0 && !target.isEmpty()) {
        const RecordSet d = step.read({QStringLiteral("SELECT (max(length(%1)) - length(?) + length(?)) / %2 + 1 FROM %3 "
                                                      "WHERE substr(%1, 1, length(?)) = ?")
                                           .arg(t.codeCol)
                                           .arg(t.segment)
                                           .arg(T),
                                       {mark, target, mark, mark}});
        if (!step.ok())
            return failed();
        if (d.value(0, 0).toInt() > t.maxDepth) {
            r.kind = SubtreeMoveResult::TooDeep;
            return r;
        }
    }

    // The new code: the target followed by the mark's last segment.
    const RecordSet n = step.read({QStringLiteral("SELECT ? || substr(?, length(?) - %1 + 1)").arg(t.segment), {nn(target), mark, mark}});
    if (!step.ok())
        return failed();
    r.newCode = n.value(0, 0).toString();
    const RecordSet clash = step.read({QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(T, t.codeCol), {r.newCode}});
    if (!step.ok())
        return failed();
    if (!clash.isEmpty()) {
        r.kind = SubtreeMoveResult::Clash;
        return r;
    }
    if (mark.size() > t.segment)
        r.oldParentCode = mark.left(mark.size() - t.segment);

    const QString markName = m.value(0, 0).toString();
    const QString markFullName = m.value(0, 1).toString();
    const QString prefix = target.isEmpty() ? QStringLiteral("") : targetFullName + QLatin1Char('-');

    // Codes and full names of the whole subtree in one statement: the part of each code from
    // the mark's last segment on and the part of each full name from the mark's name on are
    // kept; the database measures the stored texts.
    step.exec({QStringLiteral("UPDATE %1 SET %2 = ? || substr(%2, length(?) - %4 + 1), "
                              "%3 = ? || ? || substr(%3, length(?) + 1) "
                              "WHERE substr(%2, 1, length(?)) = ?")
                   .arg(T, t.codeCol, t.fullNameCol)
                   .arg(t.segment),
               {nn(target), mark, prefix, nn(markName), nn(markFullName), mark, mark}});
    if (!t.levelCol.isEmpty())
        step.exec({QStringLiteral("UPDATE %1 SET %2 = length(%3) / %4 WHERE substr(%3, 1, length(?)) = ?")
                       .arg(T, t.levelCol, t.codeCol)
                       .arg(t.segment),
                   {r.newCode, r.newCode}});
    if (!t.parentCol.isEmpty())
        step.exec({QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(T, t.parentCol, t.codeCol), {nn(targetOwnId), r.newCode}});
    if (!target.isEmpty())
        step.exec({QStringLiteral("UPDATE %1 SET %2 = FALSE WHERE %3 = ?").arg(T, t.leafCol, t.codeCol), {target}});
    if (!r.oldParentCode.isEmpty()) {
        step.exec({QStringLiteral("UPDATE %1 SET %2 = CASE WHEN EXISTS (SELECT 1 FROM %1 c WHERE %4) "
                                  "THEN FALSE ELSE TRUE END WHERE %3 = ?")
                       .arg(T, t.leafCol, t.codeCol, descendantsCondition(t, QStringLiteral("c"))),
                   {r.oldParentCode, r.oldParentCode, r.oldParentCode, r.oldParentCode}});
        const RecordSet leaf =
            step.read({QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.leafCol, T, t.codeCol), {r.oldParentCode}});
        r.oldParentLeaf = !leaf.isEmpty() && flagValue(leaf.value(0, 0));
    }
    if (!t.followTable.isEmpty())
        step.exec({QStringLiteral("UPDATE %1 SET %2 = ? || substr(%2, length(?) - %3 + 1) "
                                  "WHERE substr(%2, 1, length(?)) = ?")
                       .arg(t.followTable, t.followCol)
                       .arg(t.segment),
                   {nn(target), mark, mark, mark}});
    if (!step.ok() || step.finish() != WriteStep::Outcome::Done)
        return failed();
    r.kind = SubtreeMoveResult::Moved;
    return r;
}
