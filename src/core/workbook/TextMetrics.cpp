#include "core/workbook/TextMetrics.h"

#include <QList>

#include <cmath>

namespace wb {

namespace {
constexpr double kDefaultFontSize = 11.0;
constexpr double kDigitPixels = 7.0; // the default font's digit at 11 points
} // namespace

bool isWideCharacter(char32_t ch)
{
    return (ch >= 0x1100 && ch <= 0x115F)     // Hangul Jamo
        || (ch >= 0x2E80 && ch <= 0x303E)     // CJK radicals, symbols and punctuation
        || (ch >= 0x3041 && ch <= 0x33FF)     // kana, CJK compatibility
        || (ch >= 0x3400 && ch <= 0x4DBF)     // CJK extension A
        || (ch >= 0x4E00 && ch <= 0x9FFF)     // CJK unified ideographs
        || (ch >= 0xA000 && ch <= 0xA4CF)     // Yi
        || (ch >= 0xAC00 && ch <= 0xD7A3)     // Hangul syllables
        || (ch >= 0xF900 && ch <= 0xFAFF)     // CJK compatibility ideographs
        || (ch >= 0xFE30 && ch <= 0xFE4F)     // CJK compatibility forms
        || (ch >= 0xFF00 && ch <= 0xFF60)     // full-width forms
        || (ch >= 0xFFE0 && ch <= 0xFFE6)
        || (ch >= 0x20000 && ch <= 0x3FFFD);  // CJK extensions B and beyond
}

double textWidthUnits(const QString &line, double fontSize, bool bold)
{
    double units = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        char32_t ch = line.at(i).unicode();
        // Below the first wide block: one unit, or none for a control character.
        if (ch < 0x1100) {
            units += ch >= 0x20 ? 1.0 : 0.0;
            continue;
        }
        if (QChar::isHighSurrogate(ch) && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
            ch = QChar::surrogateToUcs4(char16_t(ch), line.at(++i).unicode());
        if (isWideCharacter(ch))
            units += 2.0;
        else if (ch < 0x20)
            continue;
        else
            units += 1.0;
    }
    const double size = fontSize > 0 ? fontSize : kDefaultFontSize;
    return units * (size / kDefaultFontSize) * (bold ? 1.1 : 1.0);
}

double fittedColumnWidth(double units)
{
    if (units <= 0)
        return 0;
    // A little room either side of the text, rounded up to hundredths as sheets store it.
    return qMin(255.0, std::ceil((units + 0.75) * 100.0) / 100.0);
}

int columnWidthToPixels(double width)
{
    if (width <= 0)
        return 0;
    if (width < 1)
        return int(std::lround(width * (kDigitPixels + 5)));
    return int(std::lround(width * kDigitPixels + 5));
}

double lineHeightPoints(double fontSize)
{
    const double size = fontSize > 0 ? fontSize : kDefaultFontSize;
    // 15 points for the default 11-point font; rounded to quarter points as sheets do.
    return std::ceil(size * 15.0 / kDefaultFontSize * 4.0) / 4.0;
}

} // namespace wb
