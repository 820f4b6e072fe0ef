#pragma once
#include "platform/Dialogs.h"
#include "platform/Launcher.h"

#include <QList>
#include <QQueue>
#include <QStringList>

// Dialogs that record every call and answer from a queue. A message with only an OK button
// needs no answer (it takes a queued OK, never an answer meant for a question). A question (any other buttons) that finds the queue empty fails the running
// test and answers with its first button (Yes, Retry, Abort); an input box or a file dialog
// with nothing queued cancels. After each test function FxTestCase fails the test when
// queued answers were never asked for.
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
    QQueue<QString> loginNames;  // user names typed into login prompts (none queued: the name shown stays)
    QStringList loginNamesShown; // the user name each login prompt showed
    QQueue<QString> files;

    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override;
    bool inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer) override;
    bool inputPassword(const QString &prompt, const QString &title, QString *answer) override;
    // Recorded as a "password" call; the password comes from inputs.
    bool inputLogin(const QString &prompt, const QString &title, QString *user, QString *password) override;
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override;

    void clear();
    // What was queued and never asked for ("" when nothing).
    QString leftOver() const;
    // Fails the running test when anything queued was not asked for; empties the queues.
    bool verifyAllUsed();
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
