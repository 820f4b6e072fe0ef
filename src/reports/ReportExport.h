#pragma once
#include "core/Money.h"
#include "core/workbook/Workbook.h"

#include <QString>

class QTableView;

namespace report {

class ReportQuery;

// The report's workbook: the grid from B4 (captions) and B5 (rows), with "金额小计" after each
// company's block when subtotals are on, "金额总计" after the rows, the title in B2, the subtitle
// in B3 and the footer two rows below the total. Amounts are the column `amountColumn` of the
// grid's model, summed exactly; a block ends where the column `unitColumn` changes from one
// shown row to the next. Either column may be -1 (no amount: every sum is zero; no company
// column: one block).
void BuildReportWorkbook(wb::Workbook &book, QTableView *grid, int unitColumn, int amountColumn,
                         const QString &sHead, const QString &sInfo, bool subtotals);

// Exports the shown report into a new workbook of the spreadsheet application and shows it.
// The 单位 and 金额 columns are found through the report's columns, by expression (a user field
// may be captioned 金额).
void ToExcel(QTableView *grid, const ReportQuery &query, const QString &sHead, const QString &sInfo, bool subtotals);

} // namespace report
