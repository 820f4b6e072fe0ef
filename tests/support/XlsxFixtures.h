#pragma once
#include "core/workbook/Workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Workbook files for tests: a zip archive put together here, the parts of a template as another
// spreadsheet program saves one, and a comparison of a sheet as built and as read back.

// The members stored or deflated, as packaging programs write them.
QByteArray makeZip(const QList<std::pair<QString, QByteArray>> &members, bool deflated);

// A template from another program: two sheets, "标签" (A1 "邮编", bold and boxed, merged over
// A1:B1) and the active "第二页" (C3 = 7), with every kind of cell, style and setting it may hold.
QList<std::pair<QString, QByteArray>> templateParts();

// The template of templateParts() whose first sheet carries these merges, in this order, in
// place of its own, as a file's bytes.
QByteArray templateWithMerges(const std::function<void(QByteArray &)> &addMerges);
// Appends a merge of one row, from column first to column last ("A", "XFD").
void mergeRow(QByteArray &out, const char *first, const char *last, int row);

// Fails the running test unless both sheets hold the same values with their types, formats,
// merges, sizes (widths to the pixel, heights as the rows show them), breaks, page set-up, gridlines and selection.
void compareSheets(const wb::Worksheet &a, const wb::Worksheet &b);

// Empty when every XML part of the workbook file is well-formed XML 1.0, each character one
// the format allows; else the first part that is not, and why (or why the file is no archive).
QString malformedXmlPart(const QString &file);

// Writes the workbook to a file of this name in a folder of its own and reads it back into
// *back. False, with the reason logged, when either fails.
bool writeAndReadBack(const wb::Workbook &book, const QString &fileName, wb::Workbook *back);

// Records every workbook the program shows, with the file written for it (empty when writing
// failed), from construction to destruction. A test class holds one for all its tests and
// clears it in init().
struct ShownWorkbooks
{
    QList<wb::Workbook> books;
    QStringList files;

    ShownWorkbooks();
    ~ShownWorkbooks();
    ShownWorkbooks(const ShownWorkbooks &) = delete;
    ShownWorkbooks &operator=(const ShownWorkbooks &) = delete;
    void clear()
    {
        books.clear();
        files.clear();
    }
};
