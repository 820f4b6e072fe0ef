/*
 * Reads the delete blockers of a record, marks a code box with the key the program proposed, and
 * implements RecordWrite, which hands its locks, checks, reads and statements to its WriteStep and
 * keeps only the texts used to report the result. The Kind given at construction picks the failure
 * prefix and title; setFailureText or setErrorPlace can replace them before finish(). A refusal
 * with its own message is kept here, while reasons and failures stay in the step. finish() ends
 * the step first, then tell() shows one message chosen by the outcome.
 */
#include "ui/RecordWrite.h"

#include "core/Connection.h"
#include "core/DbFailure.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "ui/RecordWindow.h"

#include <QLineEdit>

// Each blocker is one "SELECT 1 … LIMIT 1" read on the data connection, and each row found adds
// its reason. For example, two blockers that both hold rows of the key give two reasons, in
// blocker order.
bool deleteBlockerReasons(const QList<DeleteBlocker> &blockers, const QVariant &key, QStringList *reasons)
{
    reasons->clear();
    const QSqlDatabase db = dataConnection();
    for (const DeleteBlocker &b : blockers) {
        // Table and column are the program's own names, never a user's text.
        const RecordSet rs = RecordSet::query(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(b.table, b.column), {key});
        if (!rs.ok()) {
            // Reasons gathered before the failed read are dropped, so a false result never comes
            // with a partial list.
            reasons->clear();
            showDbFailure(QStringLiteral("操作没有取得成功，可能的原因是："), rs.error(), QStringLiteral("提示 "));
            return false;
        }
        if (!rs.isEmpty())
            *reasons << b.reason;
    }
    return true;
}

namespace {
// The dynamic property name under which showProposedKey keeps the proposal on the box.
const char *const kProposedKey = "fairdexProposedKey";
}

void showProposedKey(QLineEdit *box, const QString &key)
{
    box->setText(key);
    box->setProperty(kProposedKey, key);
}

bool showsProposedKey(const QLineEdit *box)
{
    const QVariant proposed = box->property(kProposedKey);
    // If the box shows the proposal "0007" and the user types "0008" over it, this is false, so
    // the save treats the key as typed. A box never given a proposal has an invalid property and
    // is false too.
    return proposed.isValid() && box->text() == proposed.toString();
}

const QString RecordWrite::kKeyTakenText = QStringLiteral("主键重复！");

RecordWrite::RecordWrite(Kind kind) : RecordWrite(kind, dataConnection()) {}

// Delete and Save differ only in these texts; a Save's title has no trailing space.
RecordWrite::RecordWrite(Kind kind, const QSqlDatabase &db) : m_kind(kind), m_step(db)
{
    if (kind == Kind::Delete) {
        m_prefix = QStringLiteral("操作没有取得成功，可能的原因是：");
        m_title = QStringLiteral("提示 ");
    } else {
        m_prefix = QStringLiteral("提交没有取得成功，可能的原因是：");
        m_title = QStringLiteral("提示");
    }
}

RecordWrite::~RecordWrite() = default;

void RecordWrite::setFailureText(const QString &prefix, const QString &title, MsgIcon icon)
{
    m_prefix = prefix;
    m_title = title;
    m_icon = icon;
}

void RecordWrite::fail(const QSqlError &error)
{
    m_step.fail(error);
}

bool RecordWrite::lock(const QStringList &tables)
{
    return m_step.lock(tables);
}

bool RecordWrite::exists(const SqlStatement &query, const QStringList &lockTables)
{
    return m_step.exists(query, lockTables);
}

bool RecordWrite::requireParent(const SqlStatement &query, const QStringList &lockTables)
{
    return m_step.requireParent(query, lockTables);
}

RecordSet RecordWrite::read(const SqlStatement &query)
{
    return m_step.read(query);
}

QString RecordWrite::proposeKey(const QString &table, const QString &column, int width)
{
    return m_step.proposeKey(table, column, width);
}

QString RecordWrite::proposeKey(const QStringList &lockTables, const WriteStep::KeyReader &next, const QString &noneText)
{
    return m_step.proposeKey(lockTables, next, noneText);
}

bool RecordWrite::requireFreeKey(const QString &table, const QString &column, const QVariant &key)
{
    if (m_step.keyTaken(table, column, key))
        refuse(kKeyTakenText, QStringLiteral("错误"), MsgIcon::Warning);
    return ok();
}

bool RecordWrite::requireNone(const SqlStatement &query, const QString &text, const QString &title, MsgIcon icon)
{
    if (m_step.exists(query, {}))
        refuse(text, title, icon);
    return ok();
}

bool RecordWrite::checkBlockers(const QList<DeleteBlocker> &blockers, const QVariant &key, const QString &writtenTable)
{
    return m_step.checkBlockers(blockers, key, writtenTable);
}

void RecordWrite::refuse(const QStringList &reasons)
{
    m_step.refuse(reasons);
}

void RecordWrite::refuse(const QString &text, const QString &title, MsgIcon icon)
{
    // A refusal after an earlier refusal or failure is ignored, so the first cause is the one that
    // tell() reports.
    if (!ok())
        return;
    m_step.refuse();
    m_refusalText = text;
    m_refusalTitle = title;
    m_refusalIcon = icon;
}

SqlResult RecordWrite::exec(const SqlStatement &statement, Match match)
{
    // The wrapper's Match is mapped onto WriteStep's own values; anything but Keyed runs as Any.
    return m_step.exec(statement, match == Keyed ? WriteStep::Keyed : WriteStep::Any);
}

bool RecordWrite::part(const std::function<bool(RecordWrite &)> &body, const QString &prefix, const QString &title)
{
    // The prefix and title are kept for tell(), which shows a part's failure only when the whole
    // step ended Done. A later part() call overwrites them.
    m_partPrefix = prefix;
    m_partTitle = title;
    return m_step.part([&](WriteStep &) { return body(*this); });
}

bool RecordWrite::finish()
{
    // The step ends first (committed or rolled back): nothing is shown while it holds locks.
    m_step.finish();
    tell();
    return ok();
}

void RecordWrite::tell()
{
    // A refusal's message is picked in this order: the text given to refuse(text, …), then the
    // step's own refusal text, then the delete reasons joined and followed by "不能删除!".
    switch (outcome()) {
    case Outcome::Refused:
        if (m_refusalText.isEmpty() && !m_step.refusalText().isEmpty())
            msgBox(m_step.refusalText(), QStringLiteral("提示"), MsgIcon::Warning);
        else if (m_refusalText.isEmpty())
            msgBox(m_step.reasons().join(QString()) + QStringLiteral("不能删除!"), QStringLiteral("提示 "), MsgIcon::Warning);
        else
            msgBox(m_refusalText, m_refusalTitle, m_refusalIcon);
        break;
    case Outcome::Stale:
        msgBox(RecordWindow::kStaleRecordText, QStringLiteral("提示"), MsgIcon::Warning);
        break;
    case Outcome::Failed:
        // When tellOnce returns false, nothing is shown for this failure.
        if (!dbaction::tellOnce(m_step.error()))
            break;
        // Told once already asked above: the box itself is shown without asking again.
        if (!m_place.isEmpty())
            showErrorBox(sqlErrorNumber(m_step.error()), m_place, sqlErrorText(m_step.error()));
        else
            msgBox(failureMessage(m_prefix, m_step.error()), m_title, m_icon);
        break;
    case Outcome::Done:
        // Stored; a part that failed on its own is told now.
        if (m_step.partFailed() && dbaction::tellOnce(m_step.partError()))
            showDbFailure(m_partPrefix, m_step.partError(), m_partTitle);
        break;
    }
}

bool RecordWrite::finishDelete()
{
    // A Stale outcome has already been told inside finish(); returning true lets the caller take
    // the gone record's row out of the list.
    return finish() || outcome() == Outcome::Stale;
}
