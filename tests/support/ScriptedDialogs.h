#pragma once
#include "platform/Dialogs.h"
#include "platform/Launcher.h"

#include <QList>
#include <QQueue>
#include <QStringList>

// Dialogs that record every call and answer from a queue. With the queue empty, a message
// box answers with its first button (OK or Yes), an input box cancels, a file dialog cancels.
class ScriptedDialogs : public Dialogs
{
public:
    struct Call
    {
        QString kind; // "message", "input", "password", "open", "save"
        QString text;
        QString title;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
    };
    QList<Call> calls;
    QQueue<MsgResult> answers;
    QQueue<QVariant> inputs;     // QString answers (input and password boxes); an invalid QVariant cancels
    QQueue<QString> files;

    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override;
    bool inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer) override;
    bool inputPassword(const QString &prompt, const QString &title, QString *answer) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;

    void clear();
    // The messages shown so far, text only.
    QStringList messages() const;
    Call last() const { return calls.isEmpty() ? Call() : calls.last(); }

private:
    bool answerInput(const QString &kind, const QString &prompt, const QString &title, QString *answer);
};

ScriptedDialogs &scriptedDialogs();

class RecordingLauncher : public Launcher
{
public:
    QStringList opened;
    QStringList started;
    bool succeed = true;
    bool openFile(const QString &path) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
};

RecordingLauncher &recordingLauncher();
