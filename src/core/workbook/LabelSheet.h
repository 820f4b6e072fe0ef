#pragma once
#include "core/workbook/Workbook.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace wb {

class Application;

// The page of labels the label documents and the badges share. Labels stand two to a band of
// four rows, the left one and the right one, eight bands (sixteen labels) to a page of 32 rows;
// label n (counting from 0) starts at row 4·(n div 2) + 1, on the left when n is even. A
// template's first page is its own block; each further page is a copy of that block.
class LabelSheet
{
public:
    enum class Layout {
        Invite,         // block A:E, labels in A:B and D:E (C keeps them apart)
        PersonalInvite, // block A:D, labels in A:B and C:D
        Badge,          // no template block; badges in A:C and D:F
    };

    static constexpr int kRowsPerLabel = 4;
    static constexpr int kLabelsPerPage = 16;
    static constexpr int kPageRows = 32;
    // Rows of a pasted page: the copy carries no row heights of its own.
    static constexpr double kPastedRowHeight = 21.75;
    // As many labels as a sheet's rows hold; a document writes no more.
    static constexpr int kMaxLabels = kMaxRows / kRowsPerLabel * 2;

    LabelSheet(Worksheet &sheet, Layout layout);

    Worksheet &sheet() { return m_sheet; }
    Layout layout() const { return m_layout; }

    // Pages for so many labels: a started page counts, and never fewer than the template's own.
    static int pageCount(int labels);
    // The page block of the layout, A1:E32 or A1:D32 (invalid for badges).
    static CellRange blockOf(Layout layout);
    CellRange block() const { return blockOf(m_layout); }
    // Makes room for so many labels: the block pasted once per further page, with its rows at
    // 21.75 points. No page break is set: where pages break is the template's print settings'.
    void addPages(int labels);

    static int firstRow(int label) { return kRowsPerLabel * (label / 2) + 1; }
    int firstColumn(int label) const;
    int lastColumn(int label) const;
    // Line k (0..3) of label n across all its columns.
    CellRange line(int label, int k) const;

    // A value into a cell as a label shows it: text stays text ("010020" keeps its zero), a date
    // is a date cell (written "yyyy-mm-dd"), and a Null or empty value empties the cell (clearing
    // what the template had there).
    static void put(Worksheet &sheet, int row, int column, const QVariant &value);
    void put(int row, int column, const QVariant &value) { put(m_sheet, row, column, value); }

    // Fits the row to the text of one cell as that cell alone shows it (measured before its line
    // is merged). The other label of the band may have fitted the same row already: the row
    // keeps whichever of the two needs more.
    void fitRow(int row, int column);
    // A value that wraps over line k of a label: written in its first column, the row fitted to
    // it there (before the merge), then the line merged across the label and aligned to the top.
    void putWrappedLine(int label, int k, const QVariant &value);

private:
    Worksheet &m_sheet;
    Layout m_layout;
    QHash<int, double> m_fitted;
};

// The template of a label document in the program's home.
QString labelTemplatePath(const QString &fileName);
// Reads a label template. When it is missing or cannot be read the user is told
// "无法读取模板文件：" + its path (title "提示") and the result is false.
bool readLabelTemplate(const QString &path, Workbook &book);
// The most text a label document may print, in characters of its cells' texts and a few for
// each cell besides: a real template's page holds a few hundred characters, so even the
// largest document (every page a sheet's rows hold) stays far below it, while a crafted
// template of long texts in many cells, or pasted on many pages, is refused before the work.
inline constexpr qint64 kMaxLabelPrint = qint64(64) * 1024 * 1024;
// What a document of so many labels on the template prints of it: every cell of the sheet
// once, and the cells of the page block once more for each page after the first.
qint64 labelPrintSize(const Worksheet &templ, LabelSheet::Layout layout, int labels);

// A label document on a template: reads the template (see readLabelTemplate), lets fill()
// write its active sheet in memory, and hands a copy of that sheet, every border taken off, to
// the application as the only sheet of a new workbook with the title given. The template file
// is never written. Null when the template could not be read, or when the document of so many
// labels on it would print more than kMaxLabelPrint: the user is told
// "模板文件内容太多，不能打印：" + its path (title "提示") and nothing of the work is done.
Workbook *makeTemplateDocument(Application &app, const QString &templatePath, const QString &title,
                               LabelSheet::Layout layout, int labels, const std::function<void(Worksheet &)> &fill);

// Progress of a document being made: the number of labels (or bands) done.
using LabelProgress = std::function<void(int done)>;

} // namespace wb
