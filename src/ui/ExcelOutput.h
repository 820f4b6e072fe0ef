#pragma once
#include "core/Sql.h"
#include "core/workbook/Application.h"
#include "core/workbook/Workbook.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class GridModel;
class QAbstractItemModel;
class QTableView;

// The shared spreadsheet output. A document that builds its own workbook:
//     GetExcel();
//     wb::Workbook &book = gExcel->addWorkbook();
//     wb::Worksheet &sheet = book.activeSheet();
//     ... fill the sheet; select a range and DrawExcelBorders() where a table is boxed ...
//     gExcel->setVisible(true);
//     ReleaseExcel();   // the workbook is written and opened here
// All of it is silent: nothing is asked or reported to the user.

// The spreadsheet application of the document being built; empty between documents.
inline std::shared_ptr<wb::Application> gExcel;

// Points gExcel at the running spreadsheet application, or a new one. Not made visible.
void GetExcel();
// Lets go of gExcel (sets it to nothing): a visible application shows its new workbooks.
void ReleaseExcel();

// Thin continuous borders around and inside the current selection of gExcel's active sheet.
void DrawExcelBorders();

// Runs the query on the shared data connection and lays its result out on gExcel's active
// sheet as a titled list: field names at the destination cell ("B4") and one row per result
// row below, every cell boxed; the title in row 2 from column B over the list's width, merged,
// bold, font "隶书" size 16, centred; gridlines hidden. False when a step failed (the steps
// done stay on the sheet), and also when there is no application or workbook.
bool ExcelQueryTable(const QString &destination, const QString &query, const QString &title);

// A query table placed at a cell of gExcel's active sheet, as static values: the program runs the
// statement on the shared data connection and writes a header row (unless fieldNames is exactly
// "False") and one row per record, numbers as numbers and dates as dates, over the formats the
// cells already have (borders drawn before stay put); the block's columns are fitted. Captions
// given head the columns in place of the result's own names. False on any failure, silently.
bool QueryOutputToExcel(const QString &cell, const SqlStatement &query, const QString &fieldNames = QStringLiteral("True"),
                        const QStringList &captions = {});

// The grid report of a record window's "print": the grid's caption (its "caption" property,
// else its window title) as the title, empty when it has none.
void GridToExcel(QTableView *grid);
// A grid, captions and every row, into a new workbook under a title and a subtitle, with the
// operator and the business date as its footer. Reads the grid's model and leaves the grid's
// current row where it is.
void ExportGridToExcel(QTableView *grid, const QString &title, const QString &subtitle);

// A report the user waits for, built into a new workbook of the spreadsheet application and
// shown: the hourglass from the start and the main window's progress bar moving over the
// building and the writing of the file.
void showReportWorkbook(const std::function<void(wb::Workbook &book)> &build);

// The grid report's sheet built into a workbook without showing it (for the callers above and
// for documents that add to it). Columns in the order the grid shows them, hidden ones too, each
// at its display position. A GridModel's column kinds decide the cells: whole numbers and
// decimals as numbers, money as numbers formatted "##,###.00", dates as text yyyy-MM-dd, flags
// as "√" or empty, code->name columns as the names.
// The grid's rows are streamed rows of the sheet: read from the grid's model where the sheet is
// read or written, never copied into it. Write the workbook (or copy it, which reads them in)
// before the grid's rows change.
void BuildGridReport(wb::Workbook &book, QTableView *grid, const QString &title, const QString &subtitle);

// The grid report's columns of one grid and how a grid row is written into a sheet row, for
// the grid report and for reports that put rows of their own between the grid's rows.
class GridSheetWriter
{
public:
    explicit GridSheetWriter(QTableView *grid);
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const;
    // The model column at a display position.
    int logicalColumn(int position) const { return m_columns.value(position).logical; }
    void writeCaptions(wb::Worksheet &sheet, int row, int firstColumn) const;
    void writeRow(wb::Worksheet &sheet, int gridRow, int row, int firstColumn) const;
    // A grid row's cells as the report writes them, one per column (empty where the report
    // leaves the cell empty); all empty once the model is gone.
    void readRow(int gridRow, QVector<wb::Cell> &cells) const;
    // "##,###.00" on the money columns over the rows.
    void formatMoney(wb::Worksheet &sheet, int firstRow, int lastRow, int firstColumn) const;

private:
    struct Column
    {
        int logical = -1;
        bool boolean = false;
        ColumnKind kind = ColumnKind::Text;
    };
    QPointer<const QAbstractItemModel> m_model;
    const GridModel *m_typed = nullptr; // the same model when it is a GridModel (read directly)
    QVector<Column> m_columns;
};

// The title (B2, size 18, merged and centred over the columns) and the subtitle (B3) of a grid
// report, written after the widths were fitted so the title does not widen column B.
void writeReportTitle(wb::Worksheet &sheet, const QString &title, const QString &subtitle, int columns);
// "报表人：" + operator + " 报表时间：" + business date in column B of the row.
void writeReportFooter(wb::Worksheet &sheet, int row);
