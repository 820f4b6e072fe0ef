/*
 * Implements the scripted dialogs, the recording launcher and FxTestCase's check after each test
 * function. Every dialog call appends a Call to calls, and its answer comes from the answers,
 * inputs, files or loginNames queue. A question that finds nothing queued fails the running test
 * through QTest::qFail but still returns a default, so the program goes on. verifyAllUsed empties
 * the queues and fails the test when something was left; clear() also forgets what was recorded.
 * scriptedDialogs() and recordingLauncher() return function-local statics, one of each per test
 * program.
 */
#include "support/ScriptedDialogs.h"
#include "support/FxTest.h"

#include <QTest>
#include <QVariant>

namespace {
// Fails the running test function; the program goes on with the default answer.
void unscripted(const QString &what)
{
    QTest::qFail(qPrintable(QStringLiteral("nobody scripted an answer to ") + what), __FILE__, __LINE__);
}
} // namespace

MsgResult ScriptedDialogs::message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons)
{
    // The call is recorded before it is answered, so messages() lists questions that found no
    // answer too.
    calls.append({QStringLiteral("message"), text, title, icon, buttons});
    // A message with only OK takes a queued OK and leaves a queued answer to a question for
    // the question it belongs to.
    if (buttons == MsgButtons::Ok)
        return !answers.isEmpty() && answers.head() == MsgResult::Ok ? answers.dequeue() : MsgResult::Ok;
    // Any other buttons take the head of the queue, whatever it is, so queued answers must come in
    // the order the questions are asked. With the queue [Yes], an OK-only message returns Ok and
    // leaves Yes queued; with [Ok, Yes] it takes the Ok.
    if (!answers.isEmpty())
        return answers.dequeue();
    unscripted(QStringLiteral("the question \"%1\" (%2)").arg(text, title));
    // The default is the first button of each set: YesNo and YesNoCancel give Yes, RetryCancel
    // gives Retry, AbortRetryIgnore gives Abort.
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Ok;
    }
}

bool ScriptedDialogs::answerInput(const QString &kind, const QString &prompt, const QString &title, QString *answer)
{
    calls.append({kind, prompt, title, MsgIcon::None, MsgButtons::OkCancel});
    if (inputs.isEmpty())
        return false;
    // An empty queue and an invalid QVariant both cancel. The invalid one is still used up, so it
    // scripts a cancel at a chosen place in the sequence.
    const QVariant v = inputs.dequeue();
    if (!v.isValid())
        return false;
    if (answer)
        *answer = v.toString();
    return true;
}

bool ScriptedDialogs::inputText(const QString &prompt, const QString &title, const QString &, QString *answer)
{
    return answerInput(QStringLiteral("input"), prompt, title, answer);
}

bool ScriptedDialogs::inputPassword(const QString &prompt, const QString &title, QString *answer)
{
    return answerInput(QStringLiteral("password"), prompt, title, answer);
}

bool ScriptedDialogs::inputLogin(const QString &prompt, const QString &title, QString *user, QString *password)
{
    // The name the prompt opened with is recorded before any answer, even when the prompt is then
    // cancelled.
    loginNamesShown << *user;
    if (!answerInput(QStringLiteral("password"), prompt, title, password))
        return false;
    // This is reached only when a password was given, so a cancelled prompt leaves *user and the
    // queued names untouched.
    if (!loginNames.isEmpty())
        *user = loginNames.dequeue();
    return true;
}

QString ScriptedDialogs::openFileName(const QString &title, const QString &, const QString &)
{
    calls.append({QStringLiteral("open"), QString(), title, MsgIcon::None, MsgButtons::Ok});
    // Both file dialogs share one queue, so opens and saves take names in call order. With none
    // queued, the name is empty.
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedDialogs::saveFileName(const QString &title, const QString &, const QString &)
{
    calls.append({QStringLiteral("save"), QString(), title, MsgIcon::None, MsgButtons::Ok});
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedDialogs::leftOver() const
{
    QStringList out;
    if (!answers.isEmpty())
        out << QStringLiteral("%1 answer(s) to questions").arg(answers.size());
    if (!inputs.isEmpty())
        out << QStringLiteral("%1 input(s)").arg(inputs.size());
    if (!files.isEmpty())
        out << QStringLiteral("%1 file name(s)").arg(files.size());
    if (!loginNames.isEmpty())
        out << QStringLiteral("%1 login name(s)").arg(loginNames.size());
    return out.join(QStringLiteral(", "));
}

bool ScriptedDialogs::verifyAllUsed()
{
    // The text is built before the queues are emptied. They are emptied even on failure, so the
    // next test function starts with none left.
    const QString left = leftOver();
    answers.clear();
    inputs.clear();
    files.clear();
    loginNames.clear();
    if (left.isEmpty())
        return true;
    QTest::qFail(qPrintable(QStringLiteral("scripted but never asked: ") + left), __FILE__, __LINE__);
    return false;
}

void ScriptedDialogs::clear()
{
    calls.clear();
    answers.clear();
    inputs.clear();
    files.clear();
    loginNames.clear();
    // Unlike verifyAllUsed, this also drops the recorded calls and the shown login names, and it
    // never fails the test.
    loginNamesShown.clear();
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Call &c : calls)
        if (c.kind == QLatin1String("message"))
            out << c.text;
    return out;
}

ScriptedDialogs &scriptedDialogs()
{
    static ScriptedDialogs d;
    return d;
}

bool RecordingLauncher::openFile(const QString &path)
{
    // The request is recorded whatever succeed is; succeed decides only what the program is told.
    opened << path;
    return succeed;
}

bool RecordingLauncher::startProgram(const QString &program, const QStringList &)
{
    started << program;
    return succeed;
}

RecordingLauncher &recordingLauncher()
{
    static RecordingLauncher l;
    return l;
}

void FxTestCase::cleanup()
{
    // The returned bool is ignored because qFail has already marked the test failed.
    scriptedDialogs().verifyAllUsed();
}
