#pragma once
#include <QString>

class QWidget;

enum class MsgIcon { None, Information, Warning, Critical, Question };
// YesNoDefaultNo: a question whose Yes destroys something; Enter alone answers No.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesNoDefaultNo };
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Every message box, input box and file dialog of the program goes through this seam,
// so that tests can answer them and check what the user would have seen.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // An empty title shows the program's title.
    virtual MsgResult message(const QString &text, const QString &title = {},
                              MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok) = 0;
    // Returns false on Cancel; *answer receives the text otherwise.
    virtual bool inputText(const QString &prompt, const QString &title, const QString &defaultText,
                           QString *answer) = 0;
    // Like inputText, with the typed characters masked (passwords).
    virtual bool inputPassword(const QString &prompt, const QString &title, QString *answer) = 0;
    // A login: the user name, shown as *user and changeable (empty: the default login), and the
    // password, masked. Returns false on Cancel; otherwise *user and *password receive the answers.
    virtual bool inputLogin(const QString &prompt, const QString &title, QString *user, QString *password) = 0;
    // Empty result: cancelled.
    virtual QString openFileName(const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &dir, const QString &filter) = 0;
    // Like saveFileName, but an existing file is chosen without the question whether to
    // replace it (the caller decides what happens to it).
    virtual QString saveFileNameNoPrompt(const QString &title, const QString &dir, const QString &filter)
    {
        return saveFileName(title, dir, filter);
    }
};

Dialogs &dialogs();
// Replaces the dialogs in use (tests); nullptr restores the real ones. Not owned.
void setDialogs(Dialogs *replacement);

// Shorthands.
inline MsgResult msgBox(const QString &text, const QString &title = {}, MsgIcon icon = MsgIcon::None,
                        MsgButtons buttons = MsgButtons::Ok)
{
    return dialogs().message(text, title, icon, buttons);
}
