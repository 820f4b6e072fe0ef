#include "support/ScriptedDialogs.h"

#include <QVariant>

MsgResult ScriptedDialogs::message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons)
{
    calls.append({QStringLiteral("message"), text, title, icon, buttons});
    if (!answers.isEmpty())
        return answers.dequeue();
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

QString ScriptedDialogs::openFileName(const QString &title, const QString &, const QString &)
{
    calls.append({QStringLiteral("open"), QString(), title, MsgIcon::None, MsgButtons::Ok});
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedDialogs::saveFileName(const QString &title, const QString &, const QString &)
{
    calls.append({QStringLiteral("save"), QString(), title, MsgIcon::None, MsgButtons::Ok});
    return files.isEmpty() ? QString() : files.dequeue();
}

void ScriptedDialogs::clear()
{
    calls.clear();
    answers.clear();
    inputs.clear();
    files.clear();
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
