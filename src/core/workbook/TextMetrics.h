#pragma once
#include <QString>

// How much room text takes on a sheet, without a font engine: widths are counted in the
// default font's digit widths (a sheet's column-width unit). Characters of East Asian scripts
// take about two, all others about one; larger fonts and bold scale the count.
namespace wb {

// True for characters shown at double width (CJK ideographs, kana, Hangul, full-width forms).
bool isWideCharacter(char32_t ch);
// The width of one line of text; fontSize 0 is the default size (11 points).
double textWidthUnits(const QString &line, double fontSize = 0, bool bold = false);
// A column width that shows text of that width, padding included (at most 255).
double fittedColumnWidth(double units);
// A column width in screen pixels at the default font, as a sheet reckons it.
int columnWidthToPixels(double width);
// The height of one line of text in points; fontSize 0 is the default size.
double lineHeightPoints(double fontSize = 0);

} // namespace wb
