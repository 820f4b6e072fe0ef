#include "shell/DialogReads.h"
#include "platform/Dialogs.h"
#include "ui/ReadParts.h"

bool shownReadOrReadAgain(QWidget *dialog)
{
    if (readstate::unread(dialog).isEmpty())
        return true;
    readstate::readAgainUnread(dialog);
    // A read that failed again has told its failure; one that worked leaves the refusal to say.
    if (readstate::unread(dialog).isEmpty())
        dialogs().message(notAllReadText(), QStringLiteral("提示"), MsgIcon::Warning);
    return false;
}
