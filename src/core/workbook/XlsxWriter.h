#pragma once
#include "core/workbook/Workbook.h"

#include <QString>

namespace wb {

// Writes the workbook as an .xlsx file: every sheet in order with its cells (text always as
// text), formats, merges, widths, heights, gridlines, selection and page breaks; the active
// sheet stays active. False with a reason when the file could not be written.
bool writeXlsx(const Workbook &book, const QString &path, QString *error = nullptr);

} // namespace wb
