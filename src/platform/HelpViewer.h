#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;

// Help pages are HTML files in help/ beside the program. Each help book ("Fairdex" for the
// windows' context help, "Fair" for the help menu) maps context numbers to pages through
// help/contexts.txt, lines of "<book> <context> <page>"; '#' starts a comment.
namespace Help {
inline constexpr const char *kWindowBook = "Fairdex";
inline constexpr const char *kMenuBook = "Fair";

// The full path of the page for a context, the book's context 0 for a number that is not
// mapped, or empty when the help files are missing.
QString pageFor(const QString &book, int context);
// Shows the page in the help viewer, owned by the owner's window. False when there is no
// page: like the system's help, nothing of our own is reported then.
bool show(const QString &book, int context, QWidget *owner);
}

// The help viewer window: one instance, reused by every call.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    explicit HelpViewer(QWidget *owner);
    void showPage(const QString &path);
    QString currentPage() const;
    // The open viewer, or nullptr.
    static HelpViewer *instance();

private:
    QTextBrowser *m_browser = nullptr;
    QString m_home;
};
