#pragma once
#include "core/workbook/Workbook.h"

#include <QString>

namespace wb {

// Reads an .xlsx file into the workbook model, replacing what the workbook held:
//  - sheets with their names and order, and the active sheet;
//  - cells: shared and inline strings, numbers, Booleans, dates (numbers under a date format),
//    formula results as their cached values, errors as their text;
//  - formats: font name, size, bold, italic, underline and colour; fill colour; alignment,
//    wrap, rotation, indent and shrink; borders with their colours; number formats;
//  - merges, column widths, row heights, gridlines, the selection, manual page breaks,
//    orientation, paper size, margins, centring and fitting to pages.
// Formulas themselves, pictures, comments, charts and conditional formats are dropped. Cells
// and sizes read back as the model writes them: a width the writer stored is read as the width
// given (to the pixel), a date's default "yyyy-mm-dd" format as no format.
// False with a reason when the file cannot be read; the workbook is then unchanged.
bool readXlsx(const QString &path, Workbook &book, QString *error = nullptr);
bool readXlsxBytes(const QByteArray &bytes, Workbook &book, QString *error = nullptr);
// How long one read may take on the wall clock before the file is refused (30 s); tests on an
// instrumented build give it the room they give their own bounds.
void setReadTimeLimit(int ms);

} // namespace wb
