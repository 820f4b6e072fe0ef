#include "receipts/Receipts.h"
#include "core/Sql.h"
#include "ui/ParentRows.h"
#include "ui/RecordWrite.h"

namespace Receipts {

namespace {

const QString kTip = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");

Problem refused(const QString &text, const QString &title = kTip)
{
    Problem p;
    p.kind = Problem::Refused;
    p.text = text;
    p.title = title;
    return p;
}

Problem failed(const QSqlError &e, const QString &title = kTip)
{
    Problem p;
    p.kind = Problem::Failed;
    p.text = sqlErrorText(e);
    p.title = title;
    p.error = e;
    return p;
}

Problem stale()
{
    Problem p;
    p.kind = Problem::Stale;
    p.title = kTip;
    return p;
}

// A write step that went stale or failed, ended: a stale one is the caller's to tell, a
// failure is told by the step itself.
Problem endedStep(RecordWrite &w)
{
    if (w.outcome() == RecordWrite::Outcome::Stale)
        return stale();
    w.finish();
    return Problem{Problem::Silent, {}, {}, {}};
}

Money firstMoney(const RecordSet &rs, bool *ok)
{
    bool valid = true;
    const Money m = rs.isEmpty() ? Money() : Money::fromVariant(rs.value(0, 0), &valid);
    if (ok)
        *ok = rs.ok() && valid;
    return m;
}

// The write step of a delete of a receipt or of one of its lines: the receipt and its lines
// locked together, in the one order every write step keeps (a line save locks them too), and
// the receipt's stored mark read under that lock.
RecordSet lockedHeader(RecordWrite &w, const QString &receiptId)
{
    w.lock({QStringLiteral("Receive"), QStringLiteral("receivedetail")});
    return w.read({QStringLiteral("SELECT CheckMark FROM Receive WHERE ReceiveID = ?"), {receiptId}});
}

// The next number after the largest stored one, `width` digits wide.
Number nextAfter(const RecordSet &rs, const QString &prefix, int width)
{
    Number n;
    if (!rs.ok()) {
        n.error = rs.error();
        return n;
    }
    const QString max = rs.isEmpty() ? QString() : rs.value(0, 0).toString().trimmed();
    const int next = max.isEmpty() ? 1 : max.right(width).toInt() + 1;
    int limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;
    if (next >= limit) {
        n.status = Number::Full;
        return n;
    }
    n.status = Number::Ok;
    n.id = prefix + QStringLiteral("%1").arg(next, width, 10, QLatin1Char('0'));
    return n;
}

} // namespace

Number nextReceiptNumber(const QSqlDatabase &db, const QString &companyId, const QString &fairId)
{
    const RecordSet rs = RecordSet::query(
        db, QStringLiteral("SELECT max(ReceiveID) FROM Receive WHERE FairID = ? AND CompanyID = ?"), {fairId, companyId});
    return nextAfter(rs, companyId + fairId, 4);
}

Number nextLineNumber(const QSqlDatabase &db, const QString &activityKey)
{
    const RecordSet rs = RecordSet::query(
        db, QStringLiteral("SELECT max(ReceiveDetailID) FROM receivedetail WHERE CompanyActiveID = ?"), {activityKey});
    return nextAfter(rs, activityKey, 2);
}

Money amountOf(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return {};
    return Money::parse(t, ok);
}

std::optional<Problem> check(const QSqlDatabase &db, const QString &receiptId, const Line &line, const QString &storedId)
{
    // The number is made when an activity is chosen: a line without one has none. (A new line
    // with nothing typed in it never comes here: the grid drops it.)
    if (line.id.isEmpty())
        return refused(kChooseActivity);
    const RecordSet header = RecordSet::query(db, QStringLiteral("SELECT 1 FROM Receive WHERE ReceiveID = ?"), {receiptId});
    if (!header.ok())
        return failed(header.error());
    if (header.isEmpty())
        return refused(kSaveHeaderFirst);
    if (line.activity.isEmpty())
        return refused(kChooseActivity);
    // The activity must be one of the receipt's company at the receipt's fair, and the line's
    // number must be made from it: a list filled for another company would move money there.
    const QString key = line.activity;
    if (key.size() != 16 || receiptId.size() < 14 || key.left(14) != receiptId.left(14) || line.id.left(16) != key)
        return refused(kChooseActivity);
    const RecordSet should = RecordSet::query(
        db, QStringLiteral("SELECT ShouldReceive FROM companyactive WHERE CompanyActiveID = ?"), {key});
    if (!should.ok())
        return failed(should.error());
    if (should.isEmpty())
        return refused(kChooseActivity);

    bool ok = true;
    const Money minus = amountOf(line.minus, &ok);
    if (!ok)
        return refused(QStringLiteral("应收金额 应为数字型！"));
    amountOf(line.fact, &ok);
    if (!ok)
        return refused(QStringLiteral("实收金额 应为数字型！"));

    const Money receivable = firstMoney(should, &ok);
    const RecordSet others = RecordSet::query(
        db, QStringLiteral("SELECT sum(MinusShould) FROM receivedetail WHERE ReceiveDetailID <> ? AND CompanyActiveID = ?"),
        {line.id, key});
    if (!others.ok())
        return failed(others.error());
    const Money taken = firstMoney(others, &ok);
    if (minus + taken > receivable)
        return refused(QStringLiteral("已经超过该应收账款的最大数量 ") + receivable.plainText());

    const RecordSet lines = RecordSet::query(
        db, QStringLiteral("SELECT ReceiveDetailID FROM receivedetail WHERE ReceiveID = ?"), {receiptId});
    if (!lines.ok())
        return failed(lines.error());
    if (lines.isEmpty())
        return std::nullopt;
    const bool isNew = storedId.isEmpty();
    if (!isNew && line.id == storedId)
        return std::nullopt;
    for (int r = 0; r < lines.count(); ++r)
        if (lines.value(r, 0).toString().trimmed() == line.id)
            return refused((isNew ? QStringLiteral("明细号 [") : QStringLiteral("明细号  [")) + line.id
                               + QStringLiteral("] 已存在！"),
                           kError);
    const RecordSet sameType = RecordSet::query(
        db, QStringLiteral("SELECT 1 FROM receivedetail WHERE substr(CompanyActiveID, 15, 2) = ? AND ReceiveID = ?"),
        {line.id.mid(14, 2), receiptId});
    if (!sameType.ok())
        return failed(sameType.error());
    if (!sameType.isEmpty())
        return refused(QStringLiteral("活动重复！"), kError);
    return std::nullopt;
}

std::optional<Problem> save(const QSqlDatabase &db, const QString &receiptId, const Line &given, const QString &storedId,
                            bool boxTicked, QString *idStored)
{
    Line line = given;
    // The number is made when an activity is chosen: a line without one has none. (A new line
    // with nothing typed in it never comes here: the grid drops it.)
    if (line.id.isEmpty())
        return refused(kChooseActivity);
    // One write step: the receipt and the activity the line hangs under must still be there
    // (another workstation may have deleted either since the window read them). Their tables
    // locked, lines of one receipt or of one activity wait for each other, so the checks below
    // see every stored line.
    RecordWrite w(RecordWrite::Kind::Save, db);
    w.setFailureText(kFailedPrefix, kTip);
    QList<ParentRow> parents{{QStringLiteral("Receive"), {QStringLiteral("ReceiveID")}, {receiptId}}};
    if (!line.activity.isEmpty())
        parents.append({QStringLiteral("companyactive"), {QStringLiteral("CompanyActiveID")}, {line.activity}});
    requireParents(w, parents, {QStringLiteral("receivedetail")});
    const RecordSet header = w.read({QStringLiteral("SELECT CheckMark FROM Receive WHERE ReceiveID = ?"), {receiptId}});
    if (!w.ok())
        return endedStep(w);
    const bool marked = !header.isEmpty() && flagValue(header.value(0, 0));
    if (auto p = check(db, receiptId, line, storedId))
        return p;
    // The number shown passed the checks; taken meanwhile by a line of another receipt, the
    // line is stored under the next free one. A stored line given another activity was given
    // a new number for it, proposed as a new line's is.
    if ((storedId.isEmpty() || line.id != storedId) && !line.activity.isEmpty() && line.id.left(16) == line.activity) {
        line.id = w.proposeKey(
            {QStringLiteral("receivedetail")},
            [&](const QSqlDatabase &on, QSqlError *error) {
                const Number n = nextLineNumber(on, line.activity);
                *error = n.error;
                return n.status == Number::Ok ? n.id : QString();
            },
            kFull);
        if (!w.ok())
            return endedStep(w);
        // Checked again under the number given: the other receipt's line now counts.
        if (line.id != given.id)
            if (auto p = check(db, receiptId, line, storedId))
                return p;
    }
    if (marked || boxTicked)
        return refused(kLocked);

    bool ok = true;
    const Money minus = amountOf(line.minus, &ok);
    const Money fact = amountOf(line.fact, &ok);
    if (storedId.isEmpty())
        w.exec({QStringLiteral("INSERT INTO receivedetail (ReceiveID, ReceiveDetailID, CompanyActiveID, MinusShould, "
                               "FactReceive, Remark) VALUES (?, ?, ?, ?, ?, ?)"),
                {receiptId, line.id, line.activity, minus.toVariant(), fact.toVariant(), line.remark}});
    else
        w.exec({QStringLiteral("UPDATE receivedetail SET ReceiveDetailID = ?, CompanyActiveID = ?, MinusShould = ?, "
                               "FactReceive = ?, Remark = ? WHERE ReceiveDetailID = ? AND ReceiveID = ?"),
                {line.id, line.id.left(16), minus.toVariant(), fact.toVariant(), line.remark, storedId, receiptId}},
               RecordWrite::Keyed);
    if (!w.ok())
        return endedStep(w);
    if (!w.finish())
        return Problem{Problem::Silent, {}, {}, {}};
    if (idStored)
        *idStored = line.id;
    return std::nullopt;
}

std::optional<Problem> removeLine(const QSqlDatabase &db, const QString &receiptId, const QString &storedId, bool boxTicked)
{
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(kFailedPrefix, kTip);
    const RecordSet header = lockedHeader(w, receiptId);
    if (!w.ok())
        return endedStep(w);
    if (boxTicked || (!header.isEmpty() && flagValue(header.value(0, 0))))
        return refused(kLockedDelete);
    w.exec({QStringLiteral("DELETE FROM receivedetail WHERE ReceiveDetailID = ? AND ReceiveID = ?"), {storedId, receiptId}},
           RecordWrite::Keyed);
    if (!w.ok())
        return endedStep(w);
    if (!w.finish())
        return Problem{Problem::Silent, {}, {}, {}};
    return std::nullopt;
}

std::optional<Problem> removeReceipt(const QSqlDatabase &db, const QString &receiptId)
{
    RecordWrite w(RecordWrite::Kind::Delete, db);
    w.setFailureText(kFailedPrefix, QStringLiteral("提示 "));
    const RecordSet header = lockedHeader(w, receiptId);
    if (!w.ok())
        return endedStep(w);
    if (!header.isEmpty() && flagValue(header.value(0, 0)))
        return refused(kLockedDelete);
    // Read under the lock: a line saved on another workstation meanwhile is either stored
    // already (the delete is refused) or waits, and then finds its receipt gone.
    const bool lines = w.exists({QStringLiteral("SELECT 1 FROM receivedetail WHERE ReceiveID = ? LIMIT 1"), {receiptId}}, {});
    if (!w.ok())
        return endedStep(w);
    if (lines)
        return refused(kHasLines);
    w.exec({QStringLiteral("DELETE FROM Receive WHERE ReceiveID = ?"), {receiptId}}, RecordWrite::Keyed);
    if (!w.ok())
        return endedStep(w);
    if (!w.finish())
        return Problem{Problem::Silent, {}, {}, {}};
    return std::nullopt;
}

bool hasLines(const QSqlDatabase &db, const QString &receiptId, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT 1 FROM receivedetail WHERE ReceiveID = ? LIMIT 1"),
                                          {receiptId});
    if (ok)
        *ok = rs.ok();
    if (error)
        *error = rs.error();
    return !rs.ok() || !rs.isEmpty();
}

Money receiptAmount(const QSqlDatabase &db, const QString &receiptId, bool *ok, QSqlError *error)
{
    const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT sum(FactReceive) FROM receivedetail WHERE ReceiveID = ?"),
                                          {receiptId});
    if (error)
        *error = rs.ok() ? QSqlError() : rs.error();
    return firstMoney(rs, ok);
}

CompanyTotals companyTotals(const QSqlDatabase &db, const QString &participationKey)
{
    CompanyTotals t;
    const RecordSet should = RecordSet::query(
        db, QStringLiteral("SELECT sum(ShouldReceive), count(*) FROM companyactive WHERE FairCompanyID = ?"),
        {participationKey});
    const RecordSet taken = RecordSet::query(
        db, QStringLiteral("SELECT sum(MinusShould) FROM receivedetail WHERE substr(ReceiveID, 1, 14) = ?"),
        {participationKey});
    bool ok1 = false, ok2 = false;
    t.should = firstMoney(should, &ok1);
    t.hasActivities = ok1 && should.value(0, 1).toInt() > 0;
    t.taken = firstMoney(taken, &ok2);
    t.ok = ok1 && ok2;
    t.error = !should.ok() ? should.error() : !taken.ok() ? taken.error() : QSqlError();
    return t;
}

} // namespace Receipts
