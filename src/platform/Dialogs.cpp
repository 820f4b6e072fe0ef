#include "platform/Dialogs.h"
#include "platform/Home.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

class QtDialogs final : public Dialogs
{
public:
    MsgResult message(const QString &text, const QString &title, MsgIcon icon, MsgButtons buttons) override
    {
        QMessageBox box(QApplication::activeWindow());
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
        switch (box.exec()) {
        case QMessageBox::Cancel: return MsgResult::Cancel;
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Retry: return MsgResult::Retry;
        case QMessageBox::Abort: return MsgResult::Abort;
        case QMessageBox::Ignore: return MsgResult::Ignore;
        default: return buttons == MsgButtons::Ok ? MsgResult::Ok
                 : (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo ? MsgResult::No
                                                                                       : MsgResult::Cancel);
        }
    }

    bool inputText(const QString &prompt, const QString &title, const QString &defaultText, QString *answer) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(QApplication::activeWindow(),
                                                   title.isEmpty() ? QString::fromLatin1(kAppTitle) : title,
                                                   prompt, QLineEdit::Normal, defaultText, &ok);
        if (ok && answer)
            *answer = text;
        return ok;
    }

    bool inputPassword(const QString &prompt, const QString &title, QString *answer) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(QApplication::activeWindow(),
                                                   title.isEmpty() ? QString::fromLatin1(kAppTitle) : title,
                                                   prompt, QLineEdit::Password, QString(), &ok);
        if (ok && answer)
            *answer = text;
        return ok;
    }

    QString openFileName(const QString &title, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
    }

    QString saveFileName(const QString &title, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter);
    }

    QString saveFileNameNoPrompt(const QString &title, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

QtDialogs gQtDialogs;
Dialogs *gDialogs = nullptr;

} // namespace

Dialogs &dialogs()
{
    return gDialogs ? *gDialogs : static_cast<Dialogs &>(gQtDialogs);
}

void setDialogs(Dialogs *replacement)
{
    gDialogs = replacement;
}
