/*
 * Keeps one shared spreadsheet application and turns its workbooks into files the user sees.
 * attach() hands out an Application held here only weakly, so it lives while some caller holds it,
 * and its destructor shows the visible workbooks when the last holder lets go. Each workbook sits
 * in an Entry with a shown flag, and both show() overloads pass unshown ones to showWorkbook.
 * showWorkbook writes an .xlsx to a fresh output file, reports to the test observer and asks the
 * launcher to open it. Failures reach standard error and a warning dialog through complain().
 */
#include "core/workbook/Application.h"

#include "core/workbook/XlsxWriter.h"
#include "core/OutputFiles.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace wb {

namespace {
// Held weakly so the application does not outlive its last caller; once it has expired, attach()
// makes a new one.
std::weak_ptr<Application> gRunning;
std::function<void(const Workbook &, const QString &)> gObserver;

// A workbook the user asked for and does not get: the user is told, with the path and why.
void complain(const QString &line, const QString &shown)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    // Puts back the normal pointer while the dialog waits for the user.
    const NoWaitCursor pointer; // the workbook may be written under an hourglass
    dialogs().message(shown, QStringLiteral("提示"), MsgIcon::Warning);
}

// A title made safe as part of a file name: letters and digits of any script, '-' and '_'
// kept, blanks as '_', everything else (separators, dots, wildcards, controls) dropped.
QString safeStem(const QString &title)
{
    QString stem;
    // Example: "  A / B.c " gives "A_Bc". Leading blanks add nothing, a run of blanks with dropped
    // characters between them gives one '_', and the trailing '_' is chopped below.
    for (const QChar ch : title) {
        if (ch.isLetterOrNumber() || ch == u'-' || ch == u'_')
            stem += ch;
        else if (ch.isSpace() && !stem.isEmpty() && !stem.endsWith(u'_'))
            stem += u'_';
        if (stem.size() >= 60)
            break;
    }
    while (stem.endsWith(u'_'))
        stem.chop(1);
    // A title with nothing kept, such as "..." or empty text, still yields a usable name.
    return stem.isEmpty() ? QStringLiteral("workbook") : stem;
}
} // namespace

Application::~Application()
{
    // Not once the program is ending: the desktop can no longer be asked to open anything.
    if (m_visible && QCoreApplication::instance())
        show();
}

std::shared_ptr<Application> Application::attach()
{
    std::shared_ptr<Application> app = gRunning.lock();
    if (!app) {
        app = std::make_shared<Application>();
        gRunning = app;
    }
    return app;
}

Workbook &Application::addWorkbook()
{
    Entry e;
    e.book = std::make_unique<Workbook>();
    m_books.push_back(std::move(e));
    m_active = int(m_books.size()) - 1;
    return *m_books.back().book;
}

Workbook &Application::copySheetToNewWorkbook(const Worksheet &sheet)
{
    const Worksheet copy = sheet; // the source may live in a workbook of this list
    Workbook &book = addWorkbook();
    book.addSheetCopy(copy);
    // addWorkbook starts with one empty sheet. Removing index 0 drops it, and the copy, now first
    // and only, takes the source's name.
    book.removeSheet(0);
    book.renameSheet(0, copy.name());
    return book;
}

void Application::closeWorkbook(Workbook *book)
{
    for (size_t i = 0; i < m_books.size(); ++i) {
        if (m_books[i].book.get() != book)
            continue;
        m_books.erase(m_books.begin() + qsizetype(i));
        // Keeps the same workbook active when one before it closes. Example: three books, active
        // 2, closing 0 gives active 1. Closing the active 0 keeps 0, which is now the former
        // second.
        if (m_books.empty())
            m_active = -1;
        else if (m_active >= int(i))
            m_active = qMax(0, m_active - 1);
        return;
    }
}

Workbook *Application::activeWorkbook()
{
    return m_active >= 0 && m_active < int(m_books.size()) ? m_books[size_t(m_active)].book.get() : nullptr;
}

Worksheet *Application::activeSheet()
{
    Workbook *book = activeWorkbook();
    return book ? &book->activeSheet() : nullptr;
}

QString Application::show(Workbook *book)
{
    for (Entry &e : m_books) {
        // A book not in this list, or one shown already, gives empty text and nothing is written.
        if (e.book.get() != book || e.shown)
            continue;
        e.shown = true;
        return showWorkbook(*e.book);
    }
    return {};
}

QStringList Application::show()
{
    QStringList files;
    for (Entry &e : m_books) {
        if (e.shown)
            continue;
        e.shown = true;
        const QString file = showWorkbook(*e.book);
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

QString newWorkbookFile(const QString &title)
{
    return newOutputFile(QStringLiteral("workbooks"), safeStem(title), QStringLiteral(".xlsx"));
}

QString showWorkbook(const Workbook &book)
{
    QString path = newWorkbookFile(book.title());
    QString error;
    if (path.isEmpty()) {
        complain(QStringLiteral("Fairdex: no folder to write the workbook \"%1\" to").arg(book.title()),
                 QStringLiteral("工作簿“%1”无法保存：找不到可以写入的文件夹（%2）。")
                     .arg(book.title(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    } else if (!writeXlsx(book, path, &error)) {
        complain(QStringLiteral("Fairdex: cannot write %1: %2").arg(path, error),
                 QStringLiteral("工作簿无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), error));
        // The fresh path may hold a partly written file. It is removed, and the path is emptied so
        // that the observer and the caller see the failure.
        QFile::remove(path);
        path.clear();
    }
    // Runs before the launcher, and also on failure, with an empty path.
    if (gObserver)
        gObserver(book, path);
    if (path.isEmpty())
        return {};
    // The file stays written when no program opens it; the user is told where it is, and the path
    // is still returned.
    if (!launcher().openFile(path))
        complain(QStringLiteral("Fairdex: no program opened %1").arg(path),
                 QStringLiteral("本机没有能打开电子表格（.xlsx）的程序。工作簿已保存在：\n%1\n请用电子表格程序打开它来查看或打印。")
                     .arg(QDir::toNativeSeparators(path)));
    return path;
}

void setWorkbookObserver(std::function<void(const Workbook &, const QString &)> observer)
{
    gObserver = std::move(observer);
}

} // namespace wb
