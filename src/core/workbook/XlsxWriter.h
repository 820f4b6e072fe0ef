#pragma once
#include "core/workbook/Workbook.h"

#include <QString>

#include <functional>

namespace wb {

// Writes the workbook as an .xlsx file: every sheet in order with its cells (text always as
// text), formats, merges, widths, heights, gridlines, selection and page breaks; the active
// sheet stays active. False with a reason when the file could not be written.
bool writeXlsx(const Workbook &book, const QString &path, QString *error = nullptr);

// Sees how far each write has come, in thousandths (0 when it starts, 1000 when the file is
// complete), often enough for a moving bar and never per cell; set by whoever shows the
// progress of a piece of work for as long as it runs. An empty function stops it.
void setWriteProgress(std::function<void(int permille)> progress);

} // namespace wb
