#pragma once
#include <QString>

class QTableView;

// The shared spreadsheet reports. (Being built: see the workbook layer.)
// The grid report of a record window's "print": the grid's caption as the title.
void GridToExcel(QTableView *grid);
void ExportGridToExcel(QTableView *grid, const QString &title, const QString &subtitle);
