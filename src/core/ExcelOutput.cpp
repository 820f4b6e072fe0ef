/*
 * Grid-to-spreadsheet report entry points, called with a record window's grid.
 */
#include "core/ExcelOutput.h"

void GridToExcel(QTableView *) {}
void ExportGridToExcel(QTableView *, const QString &, const QString &) {}
