/*
 * Finds the help page for a book and a context number through help/contexts.txt and shows it in
 * one help window. That window is kept in a guarded pointer and is made anew when another
 * top-level window asks. The lookup falls back to the book's context 0 and accepts only files that
 * resolve inside the help folder. The window is a text browser with back, forward and contents
 * buttons, and its title follows the page's own title.
 */
#include "platform/HelpViewer.h"
#include "platform/Home.h"

#include <QAction>
#include <QScreen>
#include <QShortcut>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextStream>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// QPointer turns null once the viewer, deleted on close, is destroyed, so the next show makes a
// new one.
QPointer<HelpViewer> gViewer;

QString helpFolder()
{
    return homeFile(QStringLiteral("help"));
}

// Reads help/contexts.txt: returns the page named for (book, context), or empty.
QString mappedPage(const QString &book, int context)
{
    // The file is read again on each lookup, so edits to it count without a restart.
    QFile f(QDir(helpFolder()).filePath(QStringLiteral("contexts.txt")));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    while (!in.atEnd()) {
        QString line = in.readLine();
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // simplified turns runs of blanks into single spaces; a line needs exactly three words.
        // Example: "Fairdex 12 co.html # x" becomes ["Fairdex", "12", "co.html"]. Blank,
        // comment-only or malformed lines are skipped.
        const QStringList parts = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const int n = parts[1].toInt(&ok);
        // The book matches case-blind and the number exactly; the first matching line wins.
        if (ok && n == context && parts[0].compare(book, Qt::CaseInsensitive) == 0)
            return parts[2];
    }
    return {};
}

} // namespace

QString Help::pageFor(const QString &book, int context)
{
    QString page = mappedPage(book, context);
    // An unmapped context falls back to context 0; context 0 itself is not looked up twice.
    if (page.isEmpty() && context != 0)
        page = mappedPage(book, 0);
    if (page.isEmpty())
        return {};
    // Only pages inside the help folder are shown.
    const QString path = QDir(helpFolder()).filePath(page);
    const QFileInfo fi(path);
    // Both paths are canonical, so ".." or a symlink leading out is refused; the trailing '/'
    // keeps a sibling such as help2 from passing as help. A missing file fails isFile.
    if (!fi.isFile() || !fi.canonicalFilePath().startsWith(QDir(helpFolder()).canonicalPath() + QLatin1Char('/')))
        return {};
    return fi.canonicalFilePath();
}

bool Help::show(const QString &book, int context, QWidget *owner)
{
    const QString page = pageFor(book, context);
    if (page.isEmpty())
        return false;
    QWidget *top = owner ? owner->window() : nullptr;
    // A viewer that belongs to another window is replaced rather than moved; with no owner, any
    // existing viewer is reused.
    if (!gViewer || (top && gViewer->parentWidget() != top)) {
        delete gViewer.data();
        gViewer = new HelpViewer(top);
        // Centred over the window it helps with, clear of that window's menu bar.
        if (top) {
            // Example: a 1000x800 window at 0,0 and the 720x560 viewer: centred, its top is about
            // 120, already below 60, so it stays; a 600-high window gives a top near 20, which is
            // raised to 60.
            QRect area = top->geometry();
            if (const QScreen *screen = top->screen())
                area = area.intersected(screen->availableGeometry());
            QRect r(QPoint(), gViewer->size());
            r.moveCenter(area.center());
            r.moveTop(qMax(r.top(), area.top() + 60));
            gViewer->move(r.topLeft());
        }
    }
    // Shown, raised and activated on every call, so a viewer hidden behind other windows comes to
    // the front.
    gViewer->showPage(page);
    gViewer->show();
    gViewer->raise();
    gViewer->activateWindow();
    return true;
}

HelpViewer::HelpViewer(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    // Deleted when closed, which clears gViewer and so instance().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("帮助"));
    resize(720, 560);
    // Esc closes the help like any other secondary window.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtHelp"));
    m_browser->setOpenExternalLinks(true);
    // Relative links in the pages resolve against the help folder.
    m_browser->setSearchPaths({helpFolder()});

    auto *bar = new QToolBar(this);
    QAction *back = bar->addAction(QStringLiteral("后退"), m_browser, &QTextBrowser::backward);
    QAction *forward = bar->addAction(QStringLiteral("前进"), m_browser, &QTextBrowser::forward);
    bar->addAction(QStringLiteral("目录"), this, [this] {
        // Contents shows index.html only when it exists; otherwise the button does nothing.
        const QString index = QDir(helpFolder()).filePath(QStringLiteral("index.html"));
        if (QFileInfo::exists(index))
            m_browser->setSource(QUrl::fromLocalFile(index));
    });
    // Disabled until the browser reports history to move through.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("帮助") : QStringLiteral("帮助 - ") + title);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_browser);
}

void HelpViewer::showPage(const QString &path)
{
    m_browser->setSource(QUrl::fromLocalFile(path));
}

QString HelpViewer::currentPage() const
{
    // The page shown now, which differs from the last showPage once a link was followed.
    return m_browser->source().toLocalFile();
}

HelpViewer *HelpViewer::instance()
{
    return gViewer.data();
}
