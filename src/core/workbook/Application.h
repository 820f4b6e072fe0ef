#pragma once
#include "core/workbook/Workbook.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace wb {

// The spreadsheet application the documents build into: a list of open workbooks, one of
// them active. Making it visible means the user is to see the workbooks: they are written
// to the user's cache folder and handed to the desktop's program for spreadsheets when the
// last reference to the application is released (or show() is called), so a document may
// make it visible first and fill it afterwards. A workbook is shown once.
class Application
{
public:
    Application() = default;
    // Shows the workbooks when visible; without visibility they are dropped unseen.
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // The running application when there is one, else a new one; shared by everyone who
    // holds it, and gone (its workbooks shown) when the last holder lets go.
    static std::shared_ptr<Application> attach();

    // A new workbook, now the active one, with one empty sheet.
    Workbook &addWorkbook();
    // A copy of a sheet as the only sheet of a new workbook, now the active one.
    Workbook &copySheetToNewWorkbook(const Worksheet &sheet);
    // Closes a workbook without showing it (an opened template, say).
    void closeWorkbook(Workbook *book);

    int workbookCount() const { return int(m_books.size()); }
    Workbook &workbook(int index) { return *m_books.at(size_t(index)).book; }
    // Null while no workbook is open.
    Workbook *activeWorkbook();
    Worksheet *activeSheet();

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // Writes and opens every workbook not shown yet; returns the files written.
    QStringList show();
    // Writes and opens one workbook of this application now, unless it was shown already.
    QString show(Workbook *book);

private:
    struct Entry
    {
        std::unique_ptr<Workbook> book;
        bool shown = false;
    };
    std::vector<Entry> m_books;
    int m_active = -1;
    bool m_visible = false;
};

// Writes a workbook to a new file of the user's cache folder, named after its title (made
// safe: no path separators or odd characters, and a unique ending), and hands the file to
// the desktop. Silent when that fails; one line goes to standard error. Returns the file,
// or empty text when it could not be written.
QString showWorkbook(const Workbook &book);

// The file a workbook would be written to: a new, empty, uniquely named file in the cache
// folder (exists when this returns), or empty text when the folder cannot be written.
QString newWorkbookFile(const QString &title);

// Tests: sees every workbook as it is shown, with the file written (empty when writing
// failed). Pass an empty function to stop.
void setWorkbookObserver(std::function<void(const Workbook &, const QString &path)> observer);

} // namespace wb
