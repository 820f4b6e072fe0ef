/*
 * Builds the report's workbook from a shown grid and exports it. Captions go to row 4 and rows
 * from row 5, both starting in column B. Amounts from one model column are added up into running
 * sums, and a subtotal row is inserted wherever the unit column changes between adjacent rows. The
 * total, the borders, the title and the footer follow. ToExcel looks up both columns by expression
 * and hands the builder a workbook that showReportWorkbook provides.
 */
#include "reports/ReportExport.h"
#include "reports/ReportQuery.h"
#include "ui/ExcelOutput.h"

#include <QAbstractItemModel>
#include <QTableView>

using wb::CellRange;

namespace report {

void BuildReportWorkbook(wb::Workbook &book, QTableView *grid, int unitColumn, int amountColumn,
                         const QString &sHead, const QString &sInfo, bool subtotals)
{
    book.setTitle(sHead);
    wb::Worksheet &sheet = book.activeSheet();
    const GridSheetWriter writer(grid);
    const QAbstractItemModel *model = grid ? grid->model() : nullptr;
    const int rows = writer.rowCount();
    const int count = writer.columnCount();
    // B is the first grid column; the sums stand in C, so the table is at least B to C wide.
    const int lastColumn = qMax(1 + count, 3);

    auto cellOf = [&](int row, int column) {
        // A column of -1 or a missing model yields an empty QVariant, so all unit cells compare
        // equal and the rows form one block.
        return column >= 0 && model ? model->data(model->index(row, column), Qt::EditRole) : QVariant();
    };
    auto sumRow = [&](int r, const QString &label, Money amount) {
        sheet.setText(r, 2, label);
        sheet.setText(r, 3, amount.format());
        const CellRange sum(r, 3, r, lastColumn);
        sheet.setHorizontalAlignment(sum, wb::HAlign::Center);
        sheet.merge(sum);
    };

    writer.writeCaptions(sheet, 4, 2);
    int r = 5;
    Money subtotal, total;
    for (int i = 0; i < rows; ++i) {
        writer.writeRow(sheet, i, r, 2);
        const Money amount = Money::fromVariant(cellOf(i, amountColumn));
        subtotal += amount;
        total += amount;
        // With units A, A, B, rows 5 and 6 hold A, the subtotal goes in row 7 and B goes in row 8.
        // The last block's subtotal (row 9) is written after the loop, so the last row is skipped
        // here.
        if (subtotals && i + 1 < rows && cellOf(i + 1, unitColumn) != cellOf(i, unitColumn)) {
            ++r;
            sumRow(r, QStringLiteral("金额小计"), subtotal);
            subtotal = Money();
        }
        ++r;
    }
    // The range also covers the interleaved subtotal rows.
    writer.formatMoney(sheet, 5, r - 1, 2);
    if (subtotals) {
        sumRow(r, QStringLiteral("金额小计"), subtotal);
        ++r;
    }
    sumRow(r, QStringLiteral("金额总计"), total);

    // The range runs from the captions down to the total row.
    const CellRange table(4, 2, r, lastColumn);
    sheet.select(table);
    sheet.autoFitColumns(table);
    sheet.drawThinBorders(table);
    sheet.select(QStringLiteral("A1"));
    sheet.setShowGridlines(false);
    writeReportTitle(sheet, sHead, sInfo, lastColumn - 1);
    writeReportFooter(sheet, r + 2);
    sheet.select(QStringLiteral("A1"));
}

void ToExcel(QTableView *grid, const ReportQuery &query, const QString &sHead, const QString &sInfo, bool subtotals)
{
    if (!grid)
        return;
    // A workbook of its own: a document being built through gExcel is not disturbed.
    showReportWorkbook([&](wb::Workbook &book) {
        BuildReportWorkbook(book, grid, query.columnOf(kUnitExpression), query.columnOf(kAmountExpression), sHead, sInfo,
                            subtotals);
    });
}

} // namespace report
