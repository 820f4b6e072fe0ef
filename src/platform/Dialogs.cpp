/*
 * Shows message boxes, text, password and login prompts, and file pickers, all through one Dialogs
 * interface. QtDialogs builds each of them with Qt widgets parented to the active window. A
 * replacement set through setDialogs takes its place, and inUse picks whichever applies at the
 * time of the call. dialogs() always hands out UnderUsualPointer, which holds a NoWaitCursor for
 * the call and forwards to inUse, so a replacement is wrapped the same way as the Qt boxes.
 */
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "platform/ServerLogin.h"
#include "platform/UsualPointer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// The default implementation, used whenever no replacement is set; each call blocks in its own
// modal loop until it is answered.
class QtDialogs final : public Dialogs
{
public:
    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override
    {
        QMessageBox box(QApplication::activeWindow());
        // An empty title falls back to the application's title, as in every Qt box below.
        box.setWindowTitle(title.isEmpty() ? QString::fromLatin1(kAppTitle) : title);
        box.setText(text);
        switch (icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        QMessageBox::StandardButtons sb;
        // YesNoDefaultNo shows the same two buttons as YesNo and differs only in the default
        // button set further down, so Enter answers No.
        switch (buttons) {
        case MsgButtons::Ok: sb = QMessageBox::Ok; break;
        case MsgButtons::OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoDefaultNo: sb = QMessageBox::Yes | QMessageBox::No; break;
        case MsgButtons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case MsgButtons::RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
        case MsgButtons::AbortRetryIgnore: sb = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
        }
        box.setStandardButtons(sb);
        if (buttons == MsgButtons::YesNoDefaultNo)
            box.setDefaultButton(QMessageBox::No);
        // exec gives the standard button that was clicked, which resultOf turns into the caller's
        // MsgResult.
        return resultOf(box.exec(), buttons);
    }

    // Every button a set shows gives its own answer. Anything else (the box closed some other
    // way) is the set's way out: its Cancel, its No, or the OK of a box that has only OK.
    static MsgResult resultOf(int clicked, MsgButtons buttons)
    {
        switch (clicked) {
        case QMessageBox::Ok: return MsgResult::Ok;
        case QMessageBox::Cancel: return MsgResult::Cancel;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Retry: return MsgResult::Retry;
        case QMessageBox::Abort: return MsgResult::Abort;
        case QMessageBox::Ignore: return MsgResult::Ignore;
        default: break;
        }
        // The fallback depends on the set: a YesNo box closed without a click gives No,
        // AbortRetryIgnore gives Abort, and OkCancel, YesNoCancel and RetryCancel reach the
        // default branch and give Cancel.
        switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoDefaultNo: return MsgResult::No;
        case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
        default: return MsgResult::Cancel;
        }
    }

    bool inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer) override
    {
        bool ok = false;
        // ok stays false when the user cancels, and the returned text is then ignored.
        const QString text = QInputDialog::getText(QApplication::activeWindow(),
                                                   title.isEmpty() ? QString::fromLatin1(kAppTitle) : title,
                                                   prompt, QLineEdit::Normal, defaultText, &ok);
        // answer may be null and is written only on OK, so a cancelled prompt leaves the caller's
        // value as it was.
        if (ok && answer)
            *answer = text;
        return ok;
    }

    bool inputPassword(const QString &prompt, const QString &title, QString *answer) override
    {
        bool ok = false;
        // Works as inputText does, but the field masks what is typed and starts empty.
        const QString text = QInputDialog::getText(QApplication::activeWindow(),
                                                   title.isEmpty() ? QString::fromLatin1(kAppTitle) : title,
                                                   prompt, QLineEdit::Password, QString(), &ok);
        if (ok && answer)
            *answer = text;
        return ok;
    }

    bool inputLogin(const QString &prompt, const QString &title, QString *user, QString *password) override
    {
        QDialog box(QApplication::activeWindow());
        box.setObjectName(QStringLiteral("dlgServerLogin"));
        box.setWindowTitle(title.isEmpty() ? QString::fromLatin1(kAppTitle) : title);
        auto *form = new QFormLayout(&box);
        form->addRow(new QLabel(prompt, &box));
        // user and password must point to strings: the name box starts from *user, and both are
        // written on OK.
        auto *name = new QLineEdit(*user, &box);
        name->setObjectName(QStringLiteral("txtUserName"));
        // An empty name logs in as the client library's default, which the box shows greyed.
        name->setPlaceholderText(ServerLogin::userName());
        auto *secret = new QLineEdit(&box);
        secret->setObjectName(QStringLiteral("txtPassword"));
        secret->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("登录名："), name);
        form->addRow(QStringLiteral("密码："), secret);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        form->addRow(buttons);
        // Focus goes to the password field, past the name box that starts filled from *user.
        secret->setFocus();
        // Cancelling returns false and leaves *user and *password untouched.
        if (box.exec() != QDialog::Accepted)
            return false;
        *user = name->text();
        *password = secret->text();
        return true;
    }

    QString openFileName(const QString &title, const QString &dir, const QString &filter) override
    {
        // Returns an empty string when the picker is cancelled.
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
    }

    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter);
    }

    QString saveFileNameNoPrompt(const QString &title, const QString &dir, const QString &filter) override
    {
        // Unlike saveFileName, choosing an existing file asks no overwrite question; the chosen
        // path comes straight back.
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

QtDialogs gQtDialogs;
// The replacement installed by setDialogs; null means the Qt boxes are used.
Dialogs *gDialogs = nullptr;

Dialogs &inUse()
{
    // Resolved on each call, so a replacement takes effect from the next box shown.
    return gDialogs ? *gDialogs : static_cast<Dialogs &>(gQtDialogs);
}

// Every box waits for the user under the usual pointer, though it comes at the end of long work
// whose hourglass is still up: the hourglass comes back once the box is answered.
class UnderUsualPointer final : public Dialogs
{
public:
    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override
    {
        // The pointer guard lives until the forwarded call returns, which covers the whole time
        // the box is open.
        const NoWaitCursor pointer;
        return inUse().message(text, title, icon, buttons);
    }
    bool inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer) override
    {
        const NoWaitCursor pointer;
        return inUse().inputText(prompt, title, defaultText, answer);
    }
    bool inputPassword(const QString &prompt, const QString &title, QString *answer) override
    {
        const NoWaitCursor pointer;
        return inUse().inputPassword(prompt, title, answer);
    }
    bool inputLogin(const QString &prompt, const QString &title, QString *user, QString *password) override
    {
        const NoWaitCursor pointer;
        return inUse().inputLogin(prompt, title, user, password);
    }
    QString openFileName(const QString &title, const QString &dir, const QString &filter) override
    {
        const NoWaitCursor pointer;
        return inUse().openFileName(title, dir, filter);
    }
    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override
    {
        const NoWaitCursor pointer;
        return inUse().saveFileName(title, dir, filter);
    }
    QString saveFileNameNoPrompt(const QString &title, const QString &dir, const QString &filter) override
    {
        const NoWaitCursor pointer;
        return inUse().saveFileNameNoPrompt(title, dir, filter);
    }
};
UnderUsualPointer gUnderUsualPointer;

} // namespace

Dialogs &dialogs()
{
    // Always returns the wrapper and never the replacement itself, so boxes from a replacement
    // also run under the usual pointer.
    return gUnderUsualPointer;
}

void setDialogs(Dialogs *replacement)
{
    // The wrapper is never stored as the replacement, because inUse would then return it and each
    // call would forward to itself without end. Passing the wrapper or null both bring back the Qt
    // boxes.
    gDialogs = replacement == &gUnderUsualPointer ? nullptr : replacement;
}
