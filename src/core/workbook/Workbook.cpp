/*
 * Turns numbers into the text a number format shows, reads and writes A1-style addresses and
 * ranges, and implements worksheets and the workbook that owns them. A worksheet keeps its cells
 * in a map ordered by a row-major key and stores formats once, in a per-sheet list that cells
 * point into by index. A sheet may also stand over a RowSource whose rows are read on demand. A
 * format change that covers every streamed row is stored per column. Other partial changes first
 * copy those rows into the map through materializeRows. A column fit over streamed rows is stored
 * in m_fitStreamed and finished by measurePendingFit, which width readers, merges, unmerges and
 * copies call first. Merged areas live in a MergeIndex bucketed by size class, and the Workbook
 * keeps a case-folded name index in step with each add, rename and removal.
 */
#include "core/workbook/Workbook.h"

#include "core/workbook/TextMetrics.h"
#include "core/Money.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>

namespace wb {

namespace {
// A 1-based bounds check against the sheet's limits. Row 0 or column 0 counts as outside, which is
// also what a failed parse leaves in callers' zero-initialised variables.
bool inSheet(int row, int column)
{
    return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

// An invalid colour hashes as rgba 0 and a valid one has its low bit flipped by the xor. An
// invalid colour and a valid colour with rgba 0 therefore always hash apart.
size_t hashColor(const QColor &c, size_t seed)
{
    return ::qHash(c.isValid() ? c.rgba() : 0u, seed) ^ (c.isValid() ? 1u : 0u);
}

// Folds the line style and the colour together, the colour through hashColor so that an unset
// colour is told apart from a set one with rgba 0.
size_t hashBorder(const Border &b, size_t seed)
{
    return qHashMulti(seed, int(b.style)) ^ hashColor(b.color, seed);
}
} // namespace

// ---------------------------------------------------------------- number formats

namespace {
// The sections of a format, split at ';' outside quotes and escapes.
QStringList formatSections(const QString &format)
{
    // Starts with one empty section, so an empty format gives a list of one empty string, and a
    // format ending in ';' gives a trailing empty section. Example: '#,##0;(#,##0);"-"' splits
    // into three sections.
    QStringList sections{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // The quote character is still appended below, so each section keeps its quoted literals
        // whole for readPattern to read.
        if (c == u'"')
            quoted = !quoted;
        // A backslash escape is copied together with the character it escapes, so '0\;0' stays one
        // section. A backslash as the last character falls through and is appended on its own.
        if (!quoted && c == u'\\' && i + 1 < format.size()) {
            sections.last() += c;
            sections.last() += format[++i];
            continue;
        }
        if (!quoted && c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

// A format section read as: literal text before the digits, the digit placeholders, literal
// text after them. False when the section is not a plain number pattern.
struct NumberPattern
{
    QString before, after;
    // Counts the '0' and '?' placeholders before the point; '#' adds nothing. Under '#,##0' a zero
    // shows as '0', and under '#,###' it shows as nothing.
    int minIntegerDigits = 0;
    // maxDecimals counts every placeholder after the point. minDecimals is the position of the
    // last '0' or '?' among them, so '0.0#' gives min 1 and max 2, and '0.#0' gives 2 and 2.
    int minDecimals = 0;
    int maxDecimals = 0;
    // Set by a comma met inside the digit run before the point. A comma after the point is
    // consumed without effect.
    bool grouping = false;
    // Makes formatNumber multiply by 100; the '%' sign itself is also kept as literal text.
    bool percent = false;
    // False for a section made of literal text alone, which formatNumber then shows as it stands.
    bool hasDigits = false;
};

// Walks the section once and sorts each character into literal text or digit placeholders, or
// rejects the section. p is only added to, so it must start default-built. Returns false for date,
// time and exponent letters, '@', '/', a second run of digits or an unclosed '['; formatNumber
// then uses the General form.
bool readPattern(const QString &section, NumberPattern *p)
{
    bool inDigits = false, afterDigits = false, afterPoint = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        QString literal;
        // A quoted run is literal, and an unclosed quote takes the rest of the section. i is left
        // on the closing quote, so the loop's ++i steps past it.
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            literal = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal = section[++i];
        } else if (c == u'_' && i + 1 < section.size()) {
            ++i;
            literal = QStringLiteral(" ");
        } else if (c == u'*' && i + 1 < section.size()) {
            ++i;
            continue;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i);
            if (end < 0)
                return false;
            i = end;
            continue;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            if (afterDigits)
                return false; // digits in two places: not a plain pattern
            inDigits = p->hasDigits = true;
            // After the point, each placeholder widens maxDecimals, and a '0' or '?' pulls
            // minDecimals up to it, so a '#' that comes before a '0' still ends up required.
            if (afterPoint) {
                ++p->maxDecimals;
                if (c != u'#')
                    p->minDecimals = p->maxDecimals;
            } else if (c != u'#') {
                ++p->minIntegerDigits;
            }
            continue;
        } else if (c == u'.' && !afterPoint && !afterDigits) {
            inDigits = afterPoint = p->hasDigits = true;
            continue;
        } else if (c == u',' && inDigits) {
            if (!afterPoint)
                p->grouping = true;
            continue;
        } else if (c == u'%') {
            p->percent = true;
            literal = c;
        } else if (QStringLiteral("EeDdMmYyHhSs@/").contains(c)) {
            return false;
        } else {
            literal = c;
        }
        // The first literal after the digits closes the digit run. Later literals go to after, and
        // any further placeholder rejects the section. Example: '$#,##0.00 "USD"' gives before '$'
        // and after ' USD'.
        if (inDigits) {
            inDigits = false;
            afterDigits = true;
        }
        (afterDigits ? p->after : p->before) += literal;
    }
    return true;
}
} // namespace

namespace {
// A number in the General form (fifteen significant digits, no trailing zeros). Most numbers
// of a list are whole or have a few decimals: written from their scaled integer, the text is the
// same and takes no arbitrary-precision arithmetic (which the fifteen-digit rounding falls back
// on for most such values, and which was the bulk of fitting a large list's number columns).
QString generalNumber(double value)
{
    // The value is exactly the double nearest to n / 10^4 for an n of at most fifteen digits:
    // that decimal is its fifteen-digit rounding (the double is within 2^-53 of it, far inside
    // half a unit of the fifteenth digit), and it is in fixed notation (1e-4 <= |value| < 1e15).
    if (value != 0 && std::abs(value) < 1e11) {
        // Example: 12.5 scales to 125000, and 125000 / 1e4 gives 12.5 back, so the fast path
        // applies. 0.1 + 0.2 scales to 3000, but 3000 / 1e4 is 0.3, not the stored value, so it
        // goes to QString::number.
        const double scaled = std::round(value * 1e4);
        if (scaled / 1e4 == value) {
            const qint64 n = qint64(std::abs(scaled));
            char text[24];
            char *end = text + sizeof text;
            char *at = end;
            // whole is below 1e11, so it has at most eleven digits. The 24-character buffer holds
            // them with a sign, a point and four decimals.
            qint64 whole = n / 10000;
            int fraction = int(n % 10000);
            int decimals = 4;
            // Trailing zero decimals are dropped: a fraction of 2500 becomes 25 with two decimals,
            // written '.25'. A fraction of 0 leaves no decimals and no point.
            while (decimals > 0 && fraction % 10 == 0) {
                fraction /= 10;
                --decimals;
            }
            for (int i = 0; i < decimals; ++i, fraction /= 10)
                *--at = char('0' + fraction % 10);
            if (decimals > 0)
                *--at = '.';
            // A do-while, so that a value below one still gets its leading '0', as in '0.25'.
            do {
                *--at = char('0' + whole % 10);
                whole /= 10;
            } while (whole > 0);
            // The sign comes from value, because n was taken from the absolute value.
            if (value < 0)
                *--at = '-';
            return QString::fromLatin1(at, end - at);
        }
    }
    // Outside the fast path the value gets fifteen significant digits in 'g' form, which uses
    // exponent notation for very large or very small magnitudes.
    return QString::number(value, 'g', 15);
}
} // namespace

// Renders a number as its format shows it; the same text is used to fit columns. It handles
// General, the program's money pattern and plain digit patterns. Anything readPattern rejects,
// dates included, falls back to the General form.
QString formatNumber(double value, const QString &numberFormat)
{
    auto general = [value] { return generalNumber(value); };
    if (numberFormat.isEmpty() || numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return general();
    // The program's money format: shown (and so fitted) exactly as the program writes amounts.
    if (numberFormat == QLatin1String("##,###.00")) {
        // Money::fromDouble can refuse a value by leaving ok false. The pattern is then read like
        // any other.
        bool ok = false;
        const Money amount = Money::fromDouble(value, &ok);
        if (ok)
            return amount.format();
    }
    const QStringList sections = formatSections(numberFormat);
    // Sections come in positive;negative;zero order. With two sections, zero uses the first, and
    // with three it uses the third. Example: '0.00;(0.00)' with -3 picks '(0.00)' and shows
    // '(3.00)'.
    QString section = sections.at(0);
    bool minus = value < 0;
    if (value < 0 && sections.size() > 1) {
        section = sections.at(1);
        minus = false; // the negative section writes its own sign, if any
    } else if (value == 0 && sections.size() > 2) {
        section = sections.at(2);
    }
    NumberPattern p;
    if (!readPattern(section, &p))
        return general();
    if (!p.hasDigits) // a section of text alone ("-" for zero)
        return p.before + p.after;
    // Digits come from the magnitude, scaled by 100 for '%'. The sign is added separately below.
    double v = std::abs(value) * (p.percent ? 100.0 : 1.0);
    // Rounded to the most decimals the pattern allows; the optional '#' decimals are trimmed next.
    QString digits = QString::number(v, 'f', p.maxDecimals);
    QString integer = digits, fraction;
    if (const qsizetype dot = digits.indexOf(u'.'); dot >= 0) {
        integer = digits.left(dot);
        fraction = digits.mid(dot + 1);
    }
    // Example: '0.0#' with 2.50 gives the fraction '50', which is trimmed to '5' and no further,
    // because one decimal is required.
    while (fraction.size() > p.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Leading zeros are removed, then padded back to the pattern's minimum. Example: 0.5 under
    // '#.00' shows '.50', and under '0.00' it shows '0.50'.
    integer.remove(QRegularExpression(QStringLiteral("^0+")));
    if (integer.size() < p.minIntegerDigits)
        integer = QString(p.minIntegerDigits - integer.size(), u'0') + integer;
    // Inserts a comma every three digits from the right, so '1234567' becomes '1,234,567'.
    if (p.grouping)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, u',');
    // A negative value that rounds to all zeros gets no minus sign: -0.001 under '0.00' shows
    // '0.00'.
    if (minus && (integer.contains(QRegularExpression(QStringLiteral("[1-9]"))) || fraction.contains(QRegularExpression(QStringLiteral("[1-9]")))))
        integer.prepend(u'-');
    QString out = p.before + integer;
    // The point is written when decimals remain, or when the section holds a '.' at all. So 5
    // under '0.##' shows '5.'.
    if (p.maxDecimals > 0 && (!fraction.isEmpty() || section.contains(u'.')))
        out += u'.' + fraction;
    return out + p.after;
}

// True when an unquoted, unescaped 'd' or 'y' appears outside brackets. Formats made only of
// hours, minutes and seconds are not dates here.
bool isDateFormat(const QString &numberFormat)
{
    bool quoted = false;
    for (qsizetype i = 0; i < numberFormat.size(); ++i) {
        const QChar c = numberFormat[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // Skips the character that follows an escape, padding or fill marker, so '\d' or '_y' does
        // not count.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') { // colours, conditions, locales; elapsed hours are times, not dates
            const qsizetype end = numberFormat.indexOf(u']', i);
            i = end < 0 ? numberFormat.size() : end;
            continue;
        }
        const QChar l = c.toLower();
        // Only day and year letters decide, since an 'm' alone may stand for minutes as well as
        // months.
        if (l == u'd' || l == u'y')
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- addresses

QString columnName(int column)
{
    // Bijective base 26: subtracting one before each step makes 26 'Z' and 27 'AA'. Example: 28
    // gives rem 1, 'B', then (27) / 26 = 1 gives 'A', so the result is 'AB'. Out-of-range columns
    // give an empty string.
    if (column < 1 || column > kMaxColumns)
        return {};
    QString name;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        name.prepend(QChar(u'A' + rem));
        column = (column - 1) / 26;
    }
    return name;
}

int columnNumber(const QString &name)
{
    // The case-insensitive inverse of columnName. 0 means the text is not a column name, and names
    // past kMaxColumns also give 0.
    if (name.isEmpty() || name.size() > 3)
        return 0;
    int n = 0;
    for (const QChar ch : name) {
        const QChar up = ch.toUpper();
        if (up < u'A' || up > u'Z')
            return 0;
        n = n * 26 + (up.unicode() - u'A' + 1);
    }
    return n <= kMaxColumns ? n : 0;
}

QString cellAddress(int row, int column)
{
    if (!inSheet(row, column))
        return {};
    return columnName(column) + QString::number(row);
}

bool parseCellAddress(QStringView address, int *row, int *column)
{
    // "$"? one to three letters, "$"? one to seven digits: read by hand, as a template holds a
    // reference for each of its cells and two for each merge.
    const QStringView a = address.trimmed();
    qsizetype i = 0;
    if (i < a.size() && a[i] == u'$')
        ++i;
    int c = 0, letters = 0;
    // Reads letters until the first non-letter or the fourth letter; the count check then rejects
    // a fourth letter. The column is built as in columnNumber.
    for (; i < a.size() && letters < 4; ++i, ++letters) {
        const char16_t ch = a[i].unicode();
        if (ch >= u'a' && ch <= u'z')
            c = c * 26 + (ch - u'a' + 1);
        else if (ch >= u'A' && ch <= u'Z')
            c = c * 26 + (ch - u'A' + 1);
        else
            break;
    }
    if (letters < 1 || letters > 3)
        return false;
    if (i < a.size() && a[i] == u'$')
        ++i;
    int r = 0, digits = 0;
    // A digit past the seventh fails at once, which keeps r far below int overflow. inSheet then
    // applies the sheet's real row limit.
    for (; i < a.size(); ++i, ++digits) {
        const char16_t ch = a[i].unicode();
        if (ch < u'0' || ch > u'9' || digits == 7)
            return false;
        r = r * 10 + (ch - u'0');
    }
    if (digits < 1)
        return false;
    // The outputs are written only on success; on failure, row and column keep their previous
    // values.
    if (!inSheet(r, c))
        return false;
    *row = r;
    *column = c;
    return true;
}

// The corners may come in any order and are sorted so that first is never after last. Example: (5,
// 3, 2, 1) gives rows 2–5 and columns 1–3.
CellRange::CellRange(int row1, int column1, int row2, int column2)
    : firstRow(qMin(row1, row2)), firstColumn(qMin(column1, column2)), lastRow(qMax(row1, row2)),
      lastColumn(qMax(column1, column2))
{
}

// Accepts 'B2', 'B2:D4', whole columns 'D:H' and whole rows '3:5', with '$' allowed anywhere a
// reference allows it. Anything else gives the default-built range.
CellRange CellRange::parse(const QString &address)
{
    const QStringList parts = address.trimmed().split(u':');
    if (parts.size() == 1) {
        int r = 0, c = 0;
        return parseCellAddress(parts[0], &r, &c) ? CellRange(r, c) : CellRange();
    }
    if (parts.size() != 2)
        return {};
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (parseCellAddress(parts[0], &r1, &c1) && parseCellAddress(parts[1], &r2, &c2))
        return CellRange(r1, c1, r2, c2);
    // Whole columns ("D:H") or whole rows ("3:5").
    QString a = parts[0].trimmed(), b = parts[1].trimmed();
    a.remove(u'$');
    b.remove(u'$');
    c1 = columnNumber(a);
    c2 = columnNumber(b);
    if (c1 && c2)
        return CellRange(1, c1, kMaxRows, c2);
    bool ok1 = false, ok2 = false;
    // Tried only when the two parts are not both column names. Example: '3:5' gives rows 3–5
    // across every column.
    r1 = a.toInt(&ok1);
    r2 = b.toInt(&ok2);
    if (ok1 && ok2 && inSheet(r1, 1) && inSheet(r2, 1))
        return CellRange(r1, 1, r2, kMaxColumns);
    return {};
}

// Two ranges overlap when neither lies wholly past the other on either axis. A range that is not
// valid never intersects anything.
bool CellRange::intersects(const CellRange &o) const
{
    return isValid() && o.isValid() && firstRow <= o.lastRow && o.firstRow <= lastRow
        && firstColumn <= o.lastColumn && o.firstColumn <= lastColumn;
}

// Returns the bounding box of both ranges. A side that is not valid is ignored, so a default range
// can seed a running union, as usedRange does.
CellRange CellRange::united(const CellRange &o) const
{
    if (!isValid())
        return o;
    if (!o.isValid())
        return *this;
    CellRange r;
    r.firstRow = qMin(firstRow, o.firstRow);
    r.firstColumn = qMin(firstColumn, o.firstColumn);
    r.lastRow = qMax(lastRow, o.lastRow);
    r.lastColumn = qMax(lastColumn, o.lastColumn);
    return r;
}

// A single cell gives 'B2'; anything larger gives 'B2:D4'.
QString CellRange::address() const
{
    if (!isValid())
        return {};
    const QString first = cellAddress(firstRow, firstColumn);
    return isSingleCell() ? first : first + u':' + cellAddress(lastRow, lastColumn);
}

// ---------------------------------------------------------------- formats

Border &CellFormat::border(Edge e)
{
    // Edge::Bottom breaks to the final return, so every path returns a reference without needing a
    // default case.
    switch (e) {
    case Edge::Left: return left;
    case Edge::Top: return top;
    case Edge::Right: return right;
    case Edge::Bottom: break;
    }
    return bottom;
}

const Border &CellFormat::border(Edge e) const
{
    // Reuses the mutable overload; nothing is written through the pointer.
    return const_cast<CellFormat *>(this)->border(e);
}

bool CellFormat::isDefault() const
{
    return *this == CellFormat();
}

bool CellFormat::operator==(const CellFormat &o) const
{
    // Compares every field. qHash below must hash these same fields so that equal formats land
    // together.
    return fontName == o.fontName && fontSize == o.fontSize && bold == o.bold && italic == o.italic
        && underline == o.underline && fontColor == o.fontColor && fillColor == o.fillColor
        && hAlign == o.hAlign && vAlign == o.vAlign && wrap == o.wrap && rotation == o.rotation
        && indent == o.indent && shrinkToFit == o.shrinkToFit && numberFormat == o.numberFormat
        && left == o.left && top == o.top && right == o.right && bottom == o.bottom;
}

// Hashes every field operator== compares. Colours and borders are folded in one by one, each with
// its own seed and multiplier, so equal borders on different edges are less likely to cancel out
// in the xor.
size_t qHash(const CellFormat &f, size_t seed)
{
    size_t h = qHashMulti(seed, f.fontName, f.fontSize, f.bold, f.italic, f.underline, int(f.hAlign),
                          int(f.vAlign), f.wrap, f.rotation, f.indent, f.shrinkToFit, f.numberFormat);
    h ^= hashColor(f.fontColor, seed + 1) * 3;
    h ^= hashColor(f.fillColor, seed + 2) * 5;
    h ^= hashBorder(f.left, seed + 3) * 7;
    h ^= hashBorder(f.top, seed + 4) * 11;
    h ^= hashBorder(f.right, seed + 5) * 13;
    h ^= hashBorder(f.bottom, seed + 6) * 17;
    return h;
}

// ---------------------------------------------------------------- sheet: values

Worksheet::Worksheet(const QString &name)
{
    m_name = name;
}

// The copy reads every streamed row into its own map and drops the source, so it holds only plain
// cells. materializeRows also measures any waiting fit first.
Worksheet::Worksheet(const Worksheet &other) : detail::SheetData(other)
{
    materializeRows();
}

Worksheet &Worksheet::operator=(const Worksheet &other)
{
    if (this != &other) {
        detail::SheetData::operator=(other);
        materializeRows();
    }
    return *this;
}

// ---------------------------------------------------------------- sheet: streamed rows

void Worksheet::setRowSource(int row, int column, std::shared_ptr<const RowSource> source)
{
    // Does nothing for a null or empty source, or for a start outside the sheet. The area is
    // clipped to the sheet's limits, so only the part of the source that fits is shown.
    if (!source || !inSheet(row, column) || source->rowCount() <= 0 || source->columnCount() <= 0)
        return;
    const CellRange area(row, column, qMin(kMaxRows, row + source->rowCount() - 1),
                         qMin(kMaxColumns, column + source->columnCount() - 1));
    // Any earlier source is first copied into the cell map, since only one source is held at a
    // time.
    materializeRows();
    clearRange(area, true); // the rows take the area's place
    m_source = std::move(source);
    m_streamed = area;
    // Each streamed column starts with format 0. modifyFormat later stores whole-column format
    // changes here.
    m_streamedFormats = QVector<int>(area.columnCount(), 0);
    // Row 0 is never a sheet row, so it marks the row cache as empty.
    m_cachedRow = 0;
}

// row is a sheet row; the source is asked for its offset from the area's first row. The per-column
// format ids then replace whatever ids the source wrote.
void Worksheet::readStreamedRow(int row, QVector<Cell> &cells) const
{
    cells.resize(m_source->columnCount());
    m_source->readRow(row - m_streamed.firstRow, cells);
    for (int j = 0; j < m_streamedFormats.size(); ++j)
        cells[j].formatId = m_streamedFormats[j];
}

void Worksheet::materializeRows()
{
    // A waiting fit reads the streamed rows, so it is measured while they are still streamed.
    measurePendingFit();
    if (!m_source)
        return;
    QVector<Cell> cells;
    for (int row = m_streamed.firstRow; row <= m_streamed.lastRow; ++row) {
        readStreamedRow(row, cells);
        // Only cells with a value or a non-default format are stored, the same rule the rest of
        // the map follows.
        for (int j = 0; j < m_streamed.columnCount(); ++j)
            if (cells[j].type != CellType::Empty || cells[j].formatId != 0)
                m_cells.insert_or_assign(key(row, m_streamed.firstColumn + j), std::move(cells[j]));
    }
    // After this the sheet reads as if the rows had been written cell by cell.
    m_source.reset();
    m_streamed = CellRange();
    m_streamedFormats.clear();
    m_rowCache.clear();
    m_cachedRow = 0;
}

// Without a source this is the map's size. With one, the cells visitCells yields over the streamed
// area are added to it.
int Worksheet::cellCount() const
{
    if (!m_source)
        return int(m_cells.size());
    int count = 0;
    visitCells(m_streamed, [&](int, int, const Cell &) { ++count; });
    return int(m_cells.size()) + count;
}

bool Worksheet::isValidName(const QString &name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\''))
        return false;
    for (const QChar ch : name)
        if (QStringLiteral(":\\/?*[]").contains(ch) || ch.unicode() < 0x20)
            return false;
    return true;
}

bool Worksheet::setName(const QString &name)
{
    if (!isValidName(name))
        return false;
    m_name = name;
    return true;
}

Cell &Worksheet::cellRef(int row, int column)
{
    // Sheets are mostly written row by row, left to right, and a cell's format just after its
    // value: the last cell, or a new one after it, needs no search.
    touch(CellRange(row, column));
    // m_cells is ordered by key, so its last entry holds the largest key. A larger key is appended
    // with a hint at the end. Anything else goes through the ordinary lookup, which inserts a
    // default Cell when absent.
    const quint64 k = key(row, column);
    if (!m_cells.empty()) {
        const auto last = std::prev(m_cells.end());
        if (last->first == k)
            return last->second;
        if (last->first < k)
            return m_cells.emplace_hint(m_cells.end(), k, Cell())->second;
    }
    return m_cells[k];
}

void Worksheet::setValue(int row, int column, const QVariant &value)
{
    // An invalid or null value clears the cell's value but keeps its format. Every integer and
    // floating type becomes a number, a date-time keeps only its date, and any other type is
    // stored as its string.
    if (!value.isValid() || value.isNull()) {
        clearValue(row, column);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString: setText(row, column, value.toString()); break;
    case QMetaType::Bool: setBool(row, column, value.toBool()); break;
    case QMetaType::QDate: setDate(row, column, value.toDate()); break;
    case QMetaType::QDateTime: setDate(row, column, value.toDateTime().date()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: setNumber(row, column, value.toDouble()); break;
    default: setText(row, column, value.toString()); break;
    }
}

void Worksheet::setText(int row, int column, const QString &text)
{
    if (!inSheet(row, column))
        return;
    // Empty text counts as no value: the cell is cleared rather than holding an empty string.
    if (text.isEmpty()) {
        clearValue(row, column);
        return;
    }
    Cell &c = cellRef(row, column);
    c.type = CellType::Text;
    c.value = text;
}

void Worksheet::setNumber(int row, int column, double value)
{
    // NaN and infinities are ignored, and the cell keeps what it held.
    if (!inSheet(row, column) || !std::isfinite(value))
        return;
    Cell &c = cellRef(row, column);
    c.type = CellType::Number;
    c.value = value;
}

void Worksheet::setDate(int row, int column, const QDate &date)
{
    if (!inSheet(row, column))
        return;
    // An invalid date clears the value, as empty text does.
    if (!date.isValid()) {
        clearValue(row, column);
        return;
    }
    Cell &c = cellRef(row, column);
    c.type = CellType::Date;
    c.value = date;
}

void Worksheet::setBool(int row, int column, bool value)
{
    if (!inSheet(row, column))
        return;
    Cell &c = cellRef(row, column);
    c.type = CellType::Boolean;
    c.value = value;
}

void Worksheet::clearValue(int row, int column)
{
    touch(CellRange(row, column));
    auto it = m_cells.find(key(row, column));
    if (it == m_cells.end())
        return;
    // A cell with a format stays as an empty, formatted cell. One without a format is removed,
    // which keeps empty unformatted cells out of the map.
    if (it->second.formatId == 0) {
        m_cells.erase(it);
        return;
    }
    it->second.type = CellType::Empty;
    it->second.value = QVariant();
}

void Worksheet::clearRange(const CellRange &range, bool clearFormats)
{
    // Ranges that span whole rows or columns are first cut to the used range, so clearing a column
    // does not walk all kMaxRows rows.
    clearCells(clipToUsed(range), clearFormats);
}

void Worksheet::clearCells(const CellRange &r, bool clearFormats)
{
    if (!r.isValid())
        return;
    // Walks the map from the range's first key while the row is still inside the range. Keys are
    // row-major, so cells in those rows but outside the columns are stepped over one by one. With
    // clearFormats false, formatted cells stay as empty, formatted cells.
    touch(r);
    for (auto it = m_cells.lower_bound(key(r.firstRow, r.firstColumn));
         it != m_cells.end() && int(it->first >> 32) <= r.lastRow;) {
        const int col = int(it->first & 0xffffffffu);
        if (col < r.firstColumn || col > r.lastColumn) {
            ++it;
            continue;
        }
        if (clearFormats || it->second.formatId == 0) {
            it = m_cells.erase(it);
        } else {
            it->second.type = CellType::Empty;
            it->second.value = QVariant();
            ++it;
        }
    }
}

const Cell *Worksheet::cell(int row, int column) const
{
    if (m_source && m_streamed.contains(row, column)) {
        // The row read once for the reads of its cells that follow.
        if (m_cachedRow != row) {
            readStreamedRow(row, m_rowCache);
            m_cachedRow = row;
        }
        const Cell &c = m_rowCache.at(column - m_streamed.firstColumn);
        // An empty, unformatted streamed cell reads as absent, the same as a missing map entry.
        // The pointer refers into m_rowCache and holds only until another streamed row is read.
        return c.type == CellType::Empty && c.formatId == 0 ? nullptr : &c;
    }
    auto it = m_cells.find(key(row, column));
    return it == m_cells.end() ? nullptr : &it->second;
}

CellType Worksheet::type(int row, int column) const
{
    const Cell *c = cell(row, column);
    return c ? c->type : CellType::Empty;
}

QVariant Worksheet::value(int row, int column) const
{
    const Cell *c = cell(row, column);
    return c ? c->value : QVariant();
}

QString Worksheet::text(int row, int column) const
{
    const Cell *c = cell(row, column);
    return c ? cellText(*c) : QString();
}

// The value's text with no number format applied: numbers use the General form, dates are written
// 'yyyy-MM-dd', and booleans are TRUE or FALSE.
QString Worksheet::cellText(const Cell &cell)
{
    const Cell *c = &cell;
    switch (c->type) {
    case CellType::Empty: return {};
    case CellType::Text: return c->value.toString();
    case CellType::Number: return generalNumber(c->value.toDouble());
    case CellType::Date: return c->value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case CellType::Boolean: return c->value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return {};
}

QString Worksheet::shownText(const Cell &cell, const CellFormat &format)
{
    // Only numbers take the number format. Dates and other types show their cellText whatever
    // format they carry.
    if (cell.type == CellType::Number)
        return formatNumber(cell.value.toDouble(), format.numberFormat);
    return cellText(cell);
}

QString Worksheet::shownText(int row, int column) const
{
    const Cell *c = cell(row, column);
    // formatId indexes m_formats; entry 0 is also what cells without a map entry use.
    return c ? shownText(*c, m_formats.at(c->formatId)) : QString();
}

QString Worksheet::text(const QString &address) const
{
    int r = 0, c = 0;
    return parseCellAddress(address, &r, &c) ? text(r, c) : QString();
}

// ---------------------------------------------------------------- sheet: formats

int Worksheet::internFormat(const CellFormat &f)
{
    // Most sheets hold a handful of formats: those are searched in place, and the index by
    // format is only made for a sheet that gathers more (a workbook of thousands of small
    // sheets would otherwise carry thousands of hash tables).
    constexpr qsizetype kIndexedFrom = 32;
    if (m_formats.size() < kIndexedFrom) {
        for (qsizetype i = 0; i < m_formats.size(); ++i)
            if (m_formats.at(i) == f)
                return int(i);
    } else {
        // The hash index is built in one pass the first time the list reaches kIndexedFrom. From
        // then on it is updated with every append below.
        if (m_formatIds.isEmpty())
            for (qsizetype i = 0; i < m_formats.size(); ++i)
                m_formatIds.insert(m_formats.at(i), int(i));
        auto it = m_formatIds.constFind(f);
        if (it != m_formatIds.constEnd())
            return it.value();
    }
    // Ids are positions in m_formats and new formats go at the end, so earlier ids keep their
    // meaning.
    const int id = int(m_formats.size());
    m_formats.append(f);
    if (!m_formatIds.isEmpty())
        m_formatIds.insert(f, id);
    return id;
}

const CellFormat &Worksheet::format(int row, int column) const
{
    const Cell *c = cell(row, column);
    // A missing cell has format 0.
    return m_formats.at(c ? c->formatId : 0);
}

const CellFormat &Worksheet::format(const QString &address) const
{
    int r = 0, c = 0;
    if (!parseCellAddress(address, &r, &c))
        return m_formats.at(0);
    return format(r, c);
}

void Worksheet::setFormat(int row, int column, const CellFormat &f)
{
    if (!inSheet(row, column))
        return;
    touch(CellRange(row, column));
    const int id = internFormat(f);
    // When the format is the default, no cell is created for it, and an empty cell loses its
    // entry, so default formatting never grows the map.
    if (id == 0) {
        auto it = m_cells.find(key(row, column));
        if (it == m_cells.end())
            return;
        it->second.formatId = 0;
        if (it->second.type == CellType::Empty)
            m_cells.erase(it);
        return;
    }
    cellRef(row, column).formatId = id;
}

CellRange Worksheet::clipToUsed(const CellRange &range) const
{
    // Only ranges that span every row or every column are cut to the used range; others are
    // returned unchanged, even over empty cells. Example: 'C:C' with cells in rows 2–40 becomes
    // C2:C40, and a whole-sheet range becomes the used range itself.
    if (!range.isValid())
        return {};
    const bool wholeColumns = range.firstRow == 1 && range.lastRow == kMaxRows;
    const bool wholeRows = range.firstColumn == 1 && range.lastColumn == kMaxColumns;
    if (!wholeColumns && !wholeRows)
        return range;
    const CellRange used = usedRange();
    if (!used.intersects(range))
        return {};
    CellRange r = range;
    if (wholeColumns) {
        r.firstRow = used.firstRow;
        r.lastRow = used.lastRow;
    }
    if (wholeRows) {
        r.firstColumn = used.firstColumn;
        r.lastColumn = used.lastColumn;
    }
    return r;
}

// Applies change to the format of each cell in the range, including cells with no entry yet. Such
// a cell gains an entry when its new format is not the default.
void Worksheet::modifyFormat(const CellRange &range, const std::function<void(CellFormat &)> &change)
{
    const CellRange r = clipToUsed(range);
    if (!r.isValid())
        return;
    // The change depends on the old format alone: work it out once per format.
    QHash<int, int> changed;
    auto newId = [&](int oldId) {
        auto it = changed.constFind(oldId);
        if (it != changed.constEnd())
            return it.value();
        CellFormat f = m_formats.at(oldId);
        change(f);
        const int id = internFormat(f);
        changed.insert(oldId, id);
        return id;
    };
    // Streamed columns changed over all their rows take the change as a column; any other
    // change to streamed cells needs them held.
    if (m_source && m_streamed.intersects(r)) {
        if (r.firstRow <= m_streamed.firstRow && r.lastRow >= m_streamed.lastRow) {
            const int from = qMax(r.firstColumn, m_streamed.firstColumn), to = qMin(r.lastColumn, m_streamed.lastColumn);
            // A waiting fit is measured under the formats it was asked under: first, when the
            // change alters what a cell shows or how wide its text is.
            const CellRange fit = pendingFit();
            for (int col = qMax(from, fit.firstColumn); fit.isValid() && col <= qMin(to, fit.lastColumn); ++col) {
                const int id = m_streamedFormats[col - m_streamed.firstColumn];
                const int changedId = newId(id); // may add a format: references after it
                const CellFormat &before = m_formats.at(id), &after = m_formats.at(changedId);
                // Only font size, bold and number format affect fitUnits, so other changes leave
                // the waiting measure as it would have come out.
                if (before.fontSize != after.fontSize || before.bold != after.bold || before.numberFormat != after.numberFormat) {
                    measurePendingFit();
                    break;
                }
            }
            // Each streamed column's format id goes through the same old-to-new map as the held
            // cells.
            for (int col = from; col <= to; ++col) {
                int &id = m_streamedFormats[col - m_streamed.firstColumn];
                id = newId(id);
            }
            // Row 0 empties the row cache, whose cells carry the old format ids.
            m_cachedRow = 0;
        } else {
            // The streamed cells now sit in the map, so the loop below reaches them like any held
            // cell.
            materializeRows();
        }
    }
    const CellRange streamed = streamedRange();
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
        for (int col = r.firstColumn; col <= r.lastColumn; ++col) {
            // Streamed cells already took the change as a column, so the rest of the streamed run
            // in this row is skipped.
            if (streamed.contains(row, col)) {
                col = streamed.lastColumn;
                continue;
            }
            auto it = m_cells.find(key(row, col));
            // A missing cell counts as format 0, so in a bounded range empty cells take the change
            // too. Example: setBold on A1:C3 with no cells creates nine bold, empty cells.
            const int id = newId(it == m_cells.end() ? 0 : it->second.formatId);
            if (it == m_cells.end()) {
                if (id != 0)
                    m_cells[key(row, col)].formatId = id;
            } else if (id == 0 && it->second.type == CellType::Empty) {
                m_cells.erase(it);
            } else {
                it->second.formatId = id;
            }
        }
    }
}

void Worksheet::setFormatId(int row, int column, int formatId)
{
    // Sets an id that is already interned; ids outside the list are ignored. Id 0 goes through
    // setFormat, so an empty cell is removed rather than stored.
    if (!inSheet(row, column) || formatId < 0 || formatId >= m_formats.size())
        return;
    if (formatId == 0) {
        setFormat(row, column, CellFormat());
        return;
    }
    cellRef(row, column).formatId = formatId;
}

void Worksheet::setFontName(const CellRange &range, const QString &name)
{
    // These setters all go through modifyFormat, so they share its clipping of whole rows and
    // columns and its single computation per distinct old format.
    modifyFormat(range, [&](CellFormat &f) { f.fontName = name; });
}

void Worksheet::setFontSize(const CellRange &range, double size)
{
    modifyFormat(range, [&](CellFormat &f) { f.fontSize = size; });
}

void Worksheet::setBold(const CellRange &range, bool bold)
{
    modifyFormat(range, [&](CellFormat &f) { f.bold = bold; });
}

void Worksheet::setHorizontalAlignment(const CellRange &range, HAlign align)
{
    modifyFormat(range, [&](CellFormat &f) { f.hAlign = align; });
}

void Worksheet::setVerticalAlignment(const CellRange &range, VAlign align)
{
    modifyFormat(range, [&](CellFormat &f) { f.vAlign = align; });
}

void Worksheet::setWrapText(const CellRange &range, bool wrap)
{
    modifyFormat(range, [&](CellFormat &f) { f.wrap = wrap; });
}

void Worksheet::setNumberFormat(const CellRange &range, const QString &numberFormat)
{
    modifyFormat(range, [&](CellFormat &f) { f.numberFormat = numberFormat; });
}

void Worksheet::applyBorder(int row, int column, Edge edge, const Border &border)
{
    // Reads the format, changes one edge and writes it back, interning the result, one cell at a
    // time.
    CellFormat f = format(row, column);
    f.border(edge) = border;
    setFormat(row, column, f);
}

// Draws one side of the range's outline: only the outer column or row of cells gets the edge.
// Example: Edge::Left on B2:D4 sets the left border of B2, B3 and B4.
void Worksheet::setEdge(const CellRange &range, Edge edge, const Border &border)
{
    const CellRange r = clipToUsed(range);
    if (!r.isValid())
        return;
    switch (edge) {
    case Edge::Left:
    case Edge::Right:
        for (int row = r.firstRow; row <= r.lastRow; ++row)
            applyBorder(row, edge == Edge::Left ? r.firstColumn : r.lastColumn, edge, border);
        break;
    case Edge::Top:
    case Edge::Bottom:
        for (int col = r.firstColumn; col <= r.lastColumn; ++col)
            applyBorder(edge == Edge::Top ? r.firstRow : r.lastRow, col, edge, border);
        break;
    }
}

// Each inner boundary is set on both neighbours, as the right edge of one cell and the left edge
// of the next. A one-column range has no inner boundary and is left unchanged.
void Worksheet::setInsideVertical(const CellRange &range, const Border &border)
{
    const CellRange r = clipToUsed(range);
    for (int row = r.firstRow; r.isValid() && row <= r.lastRow; ++row) {
        for (int col = r.firstColumn; col < r.lastColumn; ++col) {
            applyBorder(row, col, Edge::Right, border);
            applyBorder(row, col + 1, Edge::Left, border);
        }
    }
}

// The row-wise counterpart of setInsideVertical, setting bottom and top edges between rows. A
// one-row range is left unchanged.
void Worksheet::setInsideHorizontal(const CellRange &range, const Border &border)
{
    const CellRange r = clipToUsed(range);
    for (int row = r.firstRow; r.isValid() && row < r.lastRow; ++row) {
        for (int col = r.firstColumn; col <= r.lastColumn; ++col) {
            applyBorder(row, col, Edge::Bottom, border);
            applyBorder(row + 1, col, Edge::Top, border);
        }
    }
}

// Gives every cell in the range all four edges thin with no colour set, inner lines included, in
// one pass through modifyFormat.
void Worksheet::drawThinBorders(const CellRange &range)
{
    const Border thin{LineStyle::Thin, QColor()};
    modifyFormat(range, [&](CellFormat &f) { f.left = f.top = f.right = f.bottom = thin; });
}

void Worksheet::removeAllBorders()
{
    // Streamed rows are taken into the map first, so their borders are reached too. Changes are
    // gathered before they are applied, because setFormat can erase or insert map entries during
    // the loop over m_cells.
    materializeRows();
    std::vector<std::pair<quint64, CellFormat>> changed;
    for (const auto &[k, c] : m_cells) {
        CellFormat f = m_formats.at(c.formatId);
        if (f.left.style == LineStyle::None && f.top.style == LineStyle::None && f.right.style == LineStyle::None
            && f.bottom.style == LineStyle::None)
            continue;
        f.left = f.top = f.right = f.bottom = Border();
        changed.emplace_back(k, f);
    }
    for (const auto &[k, f] : changed)
        setFormat(int(k >> 32), int(k & 0xffffffffu), f);
}

// ---------------------------------------------------------------- sheet: merges

namespace detail {

// The size class is the floor of log2 of the height and of the width, packed as height * 32 +
// width. Example: a 3-by-10 area is class 1 * 32 + 3 = 35.
int MergeIndex::classOf(const CellRange &area)
{
    const auto log2 = [](int extent) { return int(std::bit_width(unsigned(extent))) - 1; };
    return log2(area.rowCount()) * 32 + log2(area.columnCount());
}

// Files the area in its class under gridKey of its first cell divided by the class's grid step,
// once row-first in byRow and once column-first in byColumn. touching can then walk whichever axis
// is shorter. The flat list is appended to only while it is current.
quint64 MergeIndex::add(const CellRange &area)
{
    // Ids only grow, so the sorted result of touching puts older merges first.
    const quint64 id = m_next++;
    m_areas.emplace(id, area);
    const int cls = classOf(area);
    const int rowShift = cls / 32, columnShift = cls % 32;
    SizeClass &c = m_classes[cls];
    const int gridRow = area.firstRow >> rowShift, gridColumn = area.firstColumn >> columnShift;
    c.byRow.emplace(gridKey(gridRow, gridColumn), id);
    c.byColumn.emplace(gridKey(gridColumn, gridRow), id);
    if (!m_listStale)
        m_list.append(area);
    return id;
}

// Unknown ids are ignored. Among entries with the same grid key, only the one holding this id is
// dropped.
void MergeIndex::remove(quint64 id)
{
    const auto at = m_areas.find(id);
    if (at == m_areas.end())
        return;
    const CellRange area = at->second;
    const int cls = classOf(area);
    const int rowShift = cls / 32, columnShift = cls % 32;
    const int gridRow = area.firstRow >> rowShift, gridColumn = area.firstColumn >> columnShift;
    const auto c = m_classes.find(cls);
    const auto drop = [id](std::multimap<quint64, quint64> &filed, quint64 key) {
        for (auto [it, end] = filed.equal_range(key); it != end; ++it)
            if (it->second == id) {
                filed.erase(it);
                return;
            }
    };
    drop(c->second.byRow, gridKey(gridRow, gridColumn));
    drop(c->second.byColumn, gridKey(gridColumn, gridRow));
    // A class with no areas left is erased, so touching stops scanning it.
    if (c->second.byRow.empty())
        m_classes.erase(c);
    m_areas.erase(at);
    // The flat list is marked stale rather than searched, and list rebuilds it on its next read.
    m_listStale = true;
}

// Finds the ids of areas that intersect range. For each size class it scans the grid cells whose
// areas could reach the range, then tests each candidate exactly.
QVector<quint64> MergeIndex::touching(const CellRange &range) const
{
    QVector<quint64> found;
    if (!range.isValid() || m_areas.empty())
        return found;
    const auto check = [&](quint64 id) {
        if (m_areas.at(id).intersects(range))
            found.append(id);
    };
    for (const auto &[cls, c] : m_classes) {
        const int rowShift = cls / 32, columnShift = cls % 32;
        // An area of the class is less than twice the class's least height tall and width wide.
        const int rowFrom = qMax(0, range.firstRow - (2 << rowShift) + 2) >> rowShift;
        const int rowTo = range.lastRow >> rowShift;
        const int columnFrom = qMax(0, range.firstColumn - (2 << columnShift) + 2) >> columnShift;
        const int columnTo = range.lastColumn >> columnShift;
        const qint64 rows = rowTo - rowFrom + 1, columns = columnTo - columnFrom + 1;
        // Three ways in: a class with few areas is scanned whole. Otherwise the shorter side of
        // the grid window is walked, with one key-range lookup per grid row or grid column.
        if (qint64(c.byRow.size()) <= qMin(rows, columns)) {
            for (const auto &[key, id] : c.byRow)
                check(id);
        } else if (rows <= columns) {
            for (int r = rowFrom; r <= rowTo; ++r) {
                const auto end = c.byRow.upper_bound(gridKey(r, columnTo));
                for (auto it = c.byRow.lower_bound(gridKey(r, columnFrom)); it != end; ++it)
                    check(it->second);
            }
        } else {
            for (int col = columnFrom; col <= columnTo; ++col) {
                const auto end = c.byColumn.upper_bound(gridKey(col, rowTo));
                for (auto it = c.byColumn.lower_bound(gridKey(col, rowFrom)); it != end; ++it)
                    check(it->second);
            }
        }
    }
    // Each area is filed once per map, so each id is found at most once; sorting puts them in id
    // order.
    std::sort(found.begin(), found.end());
    return found;
}

const QVector<CellRange> &MergeIndex::list() const
{
    // Rebuilt from m_areas in id order after a removal; add keeps it current otherwise. The
    // returned reference lasts until the next change.
    if (m_listStale) {
        m_list.clear();
        m_list.reserve(qsizetype(m_areas.size()));
        for (const auto &[id, area] : m_areas)
            m_list.append(area);
        m_listStale = false;
    }
    return m_list;
}

} // namespace detail

void Worksheet::merge(const CellRange &range)
{
    // Ranges that are not valid, single cells and ranges past the sheet's end are ignored.
    if (!range.isValid() || range.isSingleCell() || range.lastRow > kMaxRows || range.lastColumn > kMaxColumns)
        return;
    // A waiting fit skips merged cells, so it is measured before the merges change.
    if (m_fitStreamed.intersects(range))
        measurePendingFit();
    // The area takes in every merged area it touches, and grows with each: the strips it grew
    // by are looked up again, until it touches nothing more. Each area is read once.
    CellRange area = range;
    QVector<quint64> taken;
    QSet<quint64> seen;
    QVector<CellRange> strips{range};
    while (!strips.isEmpty()) {
        CellRange grown = area;
        for (const CellRange &strip : std::as_const(strips))
            for (const quint64 id : mergesTouching(strip))
                if (!seen.contains(id)) {
                    seen.insert(id);
                    taken.append(id);
                    grown = grown.united(m_merges.area(id));
                }
        strips.clear();
        // Only the new margins are searched in the next round. Example: merging B2:C3 next to a
        // merge C3:C8 grows the area to B2:C8, and the strip B4:C8 is searched again.
        if (grown.firstRow < area.firstRow)
            strips.append(CellRange(grown.firstRow, grown.firstColumn, area.firstRow - 1, grown.lastColumn));
        if (grown.lastRow > area.lastRow)
            strips.append(CellRange(area.lastRow + 1, grown.firstColumn, grown.lastRow, grown.lastColumn));
        if (grown.firstColumn < area.firstColumn)
            strips.append(CellRange(area.firstRow, grown.firstColumn, area.lastRow, area.firstColumn - 1));
        if (grown.lastColumn > area.lastColumn)
            strips.append(CellRange(area.firstRow, area.lastColumn + 1, area.lastRow, grown.lastColumn));
        area = grown;
    }
    // The absorbed areas are removed only after growing, so lookups during the loop still find
    // them; seen keeps each from being counted twice.
    for (const quint64 id : std::as_const(taken))
        m_merges.remove(id);
    // Only the first cell's value survives. Only the cells that exist are visited: a merge
    // may span the whole sheet, and stays one merge however large.
    if (area.firstColumn < area.lastColumn)
        clearCells(CellRange(area.firstRow, area.firstColumn + 1, area.firstRow, area.lastColumn), false);
    // The two strips cover everything but the first cell: the rest of the first row, then all rows
    // below it.
    if (area.firstRow < area.lastRow)
        clearCells(CellRange(area.firstRow + 1, area.firstColumn, area.lastRow, area.lastColumn), false);
    // Formats of the covered cells are kept, since clearCells ran with clearFormats false.
    m_merges.add(area);
}

void Worksheet::unmerge(const CellRange &range)
{
    // A waiting fit is measured under the merges it was asked under, before any of them go.
    if (m_fitStreamed.intersects(range))
        measurePendingFit();
    // Removes every merge the range touches, including ones that only overlap it, so their cells
    // outside the range are unmerged too.
    for (const quint64 id : mergesTouching(range))
        m_merges.remove(id);
}

CellRange Worksheet::mergeAt(int row, int column) const
{
    // The merge covering the cell, or the default range when there is none. With the ids sorted,
    // the lowest id found is returned.
    const QVector<quint64> found = mergesTouching(CellRange(row, column));
    return found.isEmpty() ? CellRange() : m_merges.area(found.first());
}

// ---------------------------------------------------------------- sheet: sizes

void Worksheet::setColumnWidth(int column, double width)
{
    // A waiting fit is measured first; otherwise it would overwrite this width when it ran later.
    // Widths are clamped to the range 0–255.
    measurePendingFit();
    if (column >= 1 && column <= kMaxColumns)
        m_columnWidths.insert(column, qBound(0.0, width, 255.0));
}

double Worksheet::columnWidth(int column) const
{
    // Measured first, so readers see fitted widths. measurePendingFit is const yet writes the fit
    // state and the widths.
    measurePendingFit();
    return m_columnWidths.value(column, kDefaultColumnWidth);
}

bool Worksheet::hasColumnWidth(int column) const
{
    measurePendingFit();
    return m_columnWidths.contains(column);
}

const QHash<int, double> &Worksheet::columnWidths() const
{
    measurePendingFit();
    return m_columnWidths;
}

void Worksheet::setColumnNumberFormat(int firstColumn, int lastColumn, const QString &format)
{
    // The range is clipped to the sheet's columns. An empty format removes the columns' entries.
    for (int c = qMax(1, firstColumn); c <= qMin(lastColumn, kMaxColumns); ++c) {
        if (format.isEmpty())
            m_columnNumberFormats.remove(c);
        else
            m_columnNumberFormats.insert(c, format);
    }
}

void Worksheet::setRowHeight(int row, double height)
{
    // Heights are clamped to the range 0–409 points; rows outside the sheet are ignored.
    if (row >= 1 && row <= kMaxRows)
        m_rowHeights.insert(row, qBound(0.0, height, 409.0));
}

double Worksheet::rowHeight(int row) const
{
    return m_rowHeights.value(row, kDefaultRowHeight);
}

double Worksheet::widthPoints(const CellRange &range) const
{
    // Sums the column widths converted to pixels, then to points at 0.75 points per pixel. An
    // invalid range gives 0.
    double points = 0;
    for (int col = range.firstColumn; range.isValid() && col <= range.lastColumn; ++col)
        points += columnWidthToPixels(columnWidth(col)) * 0.75;
    return points;
}

double Worksheet::fitUnits(const Cell &cell, const CellFormat &f)
{
    if (cell.type == CellType::Empty)
        return 0;
    // The width of the text as shown, with the number format applied. For multi-line text the
    // widest line counts.
    double units = 0;
    const QString shown = shownText(cell, f);
    if (shown.contains(u'\n')) {
        for (const QString &line : shown.split(u'\n'))
            units = qMax(units, textWidthUnits(line, f.fontSize, f.bold));
    } else {
        units = textWidthUnits(shown, f.fontSize, f.bold);
    }
    return units;
}

void Worksheet::autoFitColumns(const CellRange &range)
{
    // Sets each column in the range to fit its widest shown value. Merged cells are left out,
    // because their text spans several columns. Columns without values keep their width.
    measurePendingFit();
    const CellRange r = clipToUsed(range);
    if (!r.isValid())
        return;
    QHash<int, double> widest;
    const auto measure = [&](int row, int col, const Cell &cell) {
        if (cell.type == CellType::Empty || mergeAt(row, col).isValid())
            return;
        widest[col] = qMax(widest.value(col), fitUnits(cell, m_formats.at(cell.formatId)));
    };
    // The streamed rows of the range wait (see measurePendingFit); only the held cells now,
    // which never lie among the streamed rows.
    CellRange later;
    if (m_source && m_streamed.intersects(r))
        later = CellRange(qMax(r.firstRow, m_streamed.firstRow), qMax(r.firstColumn, m_streamed.firstColumn),
                          qMin(r.lastRow, m_streamed.lastRow), qMin(r.lastColumn, m_streamed.lastColumn));
    if (!later.isValid()) {
        visitCells(r, measure);
    } else {
        for (auto it = m_cells.lower_bound(key(r.firstRow, r.firstColumn));
             it != m_cells.end() && int(it->first >> 32) <= r.lastRow; ++it) {
            const int col = int(it->first & 0xffffffffu);
            if (col >= r.firstColumn && col <= r.lastColumn)
                measure(int(it->first >> 32), col, it->second);
        }
    }
    // Held columns outside the streamed part get their widths now. For the streamed columns, the
    // held cells' widths are carried into m_fitUnits, to be combined when the streamed rows are
    // measured.
    for (auto it = widest.constBegin(); it != widest.constEnd(); ++it)
        if (it.key() < later.firstColumn || it.key() > later.lastColumn)
            m_columnWidths.insert(it.key(), qBound(0.0, fittedColumnWidth(it.value()), 255.0));
    if (later.isValid()) {
        // Only one fit waits at a time. Any earlier one was measured at the top of this call.
        m_fitStreamed = later;
        m_fitUnits.clear();
        for (int col = later.firstColumn; col <= later.lastColumn; ++col)
            if (widest.contains(col))
                m_fitUnits.insert(col, widest.value(col));
    }
}

// Finishes a deferred column fit. It reads each streamed row of the area once, folds those widths
// into the ones already taken from held cells, and writes the fitted widths. The waiting state is
// taken and cleared first, so a nested call finds nothing to do.
void Worksheet::measurePendingFit() const
{
    if (!m_fitStreamed.isValid())
        return;
    const CellRange area = m_fitStreamed;
    QHash<int, double> widest = std::move(m_fitUnits);
    m_fitStreamed = CellRange();
    m_fitUnits.clear();
    if (m_source) {
        // Merges are made or taken away only after the fit was measured, so those touching
        // the area now are the ones it was asked under.
        const bool merged = !mergesTouching(area).isEmpty();
        QVector<Cell> cells;
        for (int row = area.firstRow; row <= area.lastRow; ++row) {
            readStreamedRow(row, cells);
            for (int col = area.firstColumn; col <= area.lastColumn; ++col) {
                const Cell &c = cells.at(col - m_streamed.firstColumn);
                // merged skips the per-cell mergeAt lookup when no merge touches the area at all.
                if (c.type == CellType::Empty || (merged && mergeAt(row, col).isValid()))
                    continue;
                widest[col] = qMax(widest.value(col), fitUnits(c, m_formats.at(c.formatId)));
            }
        }
    }
    for (auto it = widest.constBegin(); it != widest.constEnd(); ++it)
        m_columnWidths.insert(it.key(), qBound(0.0, fittedColumnWidth(it.value()), 255.0));
}

double Worksheet::cellHeight(const Cell &c, int column) const
{
    // Lines times line height. Only wrapped text takes more than one line: each paragraph needs
    // ceil(width / room) lines, where room is the column width less half a unit. Example: a
    // 25-unit paragraph in a column 10.5 wide has room 10 and takes 3 lines.
    const CellFormat &f = m_formats.at(c.formatId);
    int lines = 1;
    if (c.type == CellType::Text && f.wrap) {
        lines = 0;
        const double room = qMax(1.0, columnWidth(column) - 0.5);
        for (const QString &para : c.value.toString().split(u'\n'))
            lines += qMax(1, int(std::ceil(textWidthUnits(para, f.fontSize, f.bold) / room - 1e-9)));
    }
    return lines * lineHeightPoints(f.fontSize);
}

double Worksheet::contentHeight(int row, int column) const
{
    const Cell *c = cell(row, column);
    // A missing cell counts as one line at the default size.
    return c ? cellHeight(*c, column) : lineHeightPoints();
}

void Worksheet::autoFitRows(const CellRange &range)
{
    // Sets each row to its tallest unmerged cell. A row with no measured cells, or whose height
    // matches the default, loses its stored entry instead of keeping one.
    const CellRange r = clipToUsed(range);
    if (!r.isValid())
        return;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
        double height = 0;
        visitCells(CellRange(row, 1, row, kMaxColumns), [&](int, int col, const Cell &cell) {
            if (!mergeAt(row, col).isValid())
                height = qMax(height, cellHeight(cell, col));
        });
        if (height <= 0 || qFuzzyCompare(height, kDefaultRowHeight))
            m_rowHeights.remove(row);
        else
            setRowHeight(row, height);
    }
}

// ---------------------------------------------------------------- sheet: the rest

void Worksheet::select(const CellRange &range)
{
    // The active cell moves to the range's top-left corner. A range that is not valid leaves the
    // selection as it was.
    if (!range.isValid())
        return;
    m_selection = range;
    m_activeRow = range.firstRow;
    m_activeColumn = range.firstColumn;
}

CellRange Worksheet::usedRange() const
{
    // Rows come from the first and last keys, as keys are row-major, while columns need a full
    // pass. Streamed rows and merged areas widen the result, so an empty merged block still counts
    // as used.
    CellRange used;
    int firstRow = 0, lastRow = 0, firstCol = kMaxColumns + 1, lastCol = 0;
    if (!m_cells.empty()) {
        firstRow = int(m_cells.begin()->first >> 32);
        lastRow = int(m_cells.rbegin()->first >> 32);
        for (const auto &[k, c] : m_cells) {
            const int col = int(k & 0xffffffffu);
            firstCol = qMin(firstCol, col);
            lastCol = qMax(lastCol, col);
        }
        used = CellRange(firstRow, firstCol, lastRow, lastCol);
    }
    used = used.united(streamedRange());
    for (const CellRange &m : m_merges.list())
        used = used.united(m);
    return used;
}

void Worksheet::addPageBreakBefore(int row)
{
    // No break can come before row 1. A duplicate is not inserted, so the list stays sorted with
    // no repeats.
    if (row <= 1 || row > kMaxRows)
        return;
    // Kept sorted: a catalogue adds a break per participant, thousands in a row.
    const auto at = std::lower_bound(m_pageBreaks.begin(), m_pageBreaks.end(), row);
    if (at == m_pageBreaks.end() || *at != row)
        m_pageBreaks.insert(at, row);
}

void Worksheet::addColumnBreakBefore(int column)
{
    // Same rules as row breaks: no break before column 1, and no duplicates.
    if (column <= 1 || column > kMaxColumns)
        return;
    const auto at = std::lower_bound(m_columnBreaks.begin(), m_columnBreaks.end(), column);
    if (at == m_columnBreaks.end() || *at != column)
        m_columnBreaks.insert(at, column);
}

// Writes the header row, the data rows below it and each column's number format over the data rows
// only, then fits the block's columns. Missing trailing values are invalid QVariants and clear
// their cells. Returns the block, header included, clipped to the sheet.
CellRange Worksheet::writeTable(int row, int column, const QStringList &header,
                                const QVector<QVector<QVariant>> &rows, const QStringList &numberFormats)
{
    if (!inSheet(row, column) || header.isEmpty())
        return {};
    const int columns = int(header.size());
    for (int j = 0; j < columns; ++j)
        setText(row, column + j, header[j]);
    for (int i = 0; i < rows.size(); ++i) {
        const QVector<QVariant> &values = rows[i];
        for (int j = 0; j < columns; ++j)
            setValue(row + 1 + i, column + j, values.value(j));
    }
    // Example: a three-column header at C5 with 10 rows gives C5:E15.
    const CellRange block(row, column, qMin(kMaxRows, row + int(rows.size())), qMin(kMaxColumns, column + columns - 1));
    for (int j = 0; j < columns && j < numberFormats.size(); ++j)
        if (!numberFormats[j].isEmpty() && !rows.isEmpty())
            setNumberFormat(CellRange(row + 1, column + j, block.lastRow, column + j), numberFormats[j]);
    autoFitColumns(block);
    return block;
}

void Worksheet::copyRange(const CellRange &source, int row, int column)
{
    copyRange(*this, source, row, column);
}

// Copies values, formats and fully enclosed merges from a range of another sheet, or of this one,
// so that it starts at row, column, replacing whatever the destination held. Formats are interned
// again here because format ids belong to each sheet.
void Worksheet::copyRange(const Worksheet &from, const CellRange &source, int row, int column)
{
    const CellRange src = from.clipToUsed(source);
    if (!src.isValid() || !inSheet(row, column))
        return;
    const int dr = row - src.firstRow, dc = column - src.firstColumn;
    // The destination is the source shifted and clipped at the sheet's end; cells shifted past the
    // end are dropped below.
    const CellRange dest(row, column, qMin(kMaxRows, src.lastRow + dr), qMin(kMaxColumns, src.lastColumn + dc));
    // Taken first: the source may be this sheet and overlap the destination.
    struct Item { int row, column; Cell cell; CellFormat format; };
    std::vector<Item> items;
    from.visitCells(src, [&](int r, int c, const Cell &cell) {
        items.push_back({r + dr, c + dc, cell, from.m_formats.at(cell.formatId)});
    });
    QVector<CellRange> merges;
    // Only merges lying wholly inside the source are copied; ones that reach outside it are left
    // behind.
    for (const quint64 id : from.mergesTouching(src))
        if (const CellRange &m = from.m_merges.area(id); src.contains(m))
            merges.append(CellRange(m.firstRow + dr, m.firstColumn + dc, m.lastRow + dr, m.lastColumn + dc));

    // The destination is unmerged, then cleared of values and formats, before the items are
    // written.
    unmerge(dest);
    touch(dest);
    clearRange(dest, true);
    for (Item &item : items) {
        if (!dest.contains(item.row, item.column))
            continue;
        item.cell.formatId = internFormat(item.format);
        // As elsewhere, empty unformatted cells are not stored.
        if (item.cell.type != CellType::Empty || item.cell.formatId != 0)
            m_cells[key(item.row, item.column)] = item.cell;
    }
    for (const CellRange &m : std::as_const(merges))
        if (dest.contains(m))
            m_merges.add(m);
}

// ---------------------------------------------------------------- workbook

Workbook::Workbook()
{
    // A new workbook starts with one sheet named Sheet1. m_sheetsMade counts sheets made, so
    // nextSheetName starts after it.
    m_sheets.push_back(std::make_unique<Worksheet>(QStringLiteral("Sheet1")));
    m_byName.insert(nameKey(m_sheets.back()->name()), m_sheets.back().get());
    m_sheetsMade = 1;
}

Workbook::Workbook(const Workbook &other)
    : m_title(other.m_title), m_active(other.m_active), m_sheetsMade(other.m_sheetsMade)
{
    // Each sheet is copied through Worksheet's copy constructor, and the name index is rebuilt to
    // point at the copies.
    for (const auto &s : other.m_sheets) {
        m_sheets.push_back(std::make_unique<Worksheet>(*s));
        m_byName.insert(nameKey(s->name()), m_sheets.back().get());
    }
}

QString Workbook::nameKey(const QString &name)
{
    // Names are compared case-insensitively through case folding, so 'Data' and 'DATA' are the
    // same name.
    return name.toCaseFolded();
}

Workbook &Workbook::operator=(const Workbook &other)
{
    if (this != &other) {
        // The copy is made before this workbook is touched, so a throw while copying leaves it as
        // it was.
        Workbook copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Worksheet *Workbook::sheet(const QString &name)
{
    // By an index of the names: a workbook of thousands of sheets is searched at each new
    // sheet and each rename.
    return m_byName.value(nameKey(name), nullptr);
}

int Workbook::indexOf(const Worksheet *sheet) const
{
    // Returns -1 when the sheet is not one of this workbook's.
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].get() == sheet)
            return int(i);
    return -1;
}

void Workbook::setActiveSheet(int index)
{
    // Indexes outside the sheet list are ignored.
    if (index >= 0 && index < sheetCount())
        m_active = index;
}

QString Workbook::nextSheetName() const
{
    // Counts up from one past the number of sheets made, skipping names already taken in any case.
    // sheet() is non-const but only reads here.
    for (int n = m_sheetsMade + 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (!const_cast<Workbook *>(this)->sheet(name))
            return name;
    }
}

Worksheet &Workbook::addSheet()
{
    const QString name = nextSheetName();
    ++m_sheetsMade;
    // The new sheet is inserted at the active index, before the sheet that was active, and becomes
    // active itself because m_active keeps that index.
    m_sheets.insert(m_sheets.begin() + m_active, std::make_unique<Worksheet>(name));
    m_byName.insert(nameKey(name), m_sheets.at(size_t(m_active)).get());
    return sheet(m_active);
}

Worksheet &Workbook::addSheetCopy(const Worksheet &source)
{
    auto copy = std::make_unique<Worksheet>(source);
    QString name = source.name();
    // A taken name gets ' (2)', ' (3)' and so on, with the base cut so the whole stays within 31
    // characters. Example: copying 'Data' beside an existing 'Data' gives 'Data (2)'. The copy
    // goes last and becomes active.
    for (int n = 2; sheet(name); ++n) {
        const QString tail = QStringLiteral(" (%1)").arg(n);
        name = source.name().left(31 - int(tail.size())) + tail;
    }
    copy->setName(name);
    m_byName.insert(nameKey(name), copy.get());
    m_sheets.push_back(std::move(copy));
    m_active = sheetCount() - 1;
    return sheet(m_active);
}

bool Workbook::renameSheet(int index, const QString &name)
{
    if (index < 0 || index >= sheetCount() || !Worksheet::isValidName(name))
        return false;
    Worksheet *other = sheet(name);
    Worksheet &renamed = sheet(index);
    // Fails when another sheet holds the name. Renaming a sheet to its own name in another case is
    // allowed, because the sheet found is the one being renamed.
    if (other && other != &renamed)
        return false;
    // The old key is dropped before the new one goes in; in the other order, a change of case
    // alone would remove the new entry.
    m_byName.remove(nameKey(renamed.name()));
    renamed.setName(name);
    m_byName.insert(nameKey(name), &renamed);
    return true;
}

bool Workbook::removeSheet(int index)
{
    // The last remaining sheet cannot be removed.
    if (index < 0 || index >= sheetCount() || sheetCount() == 1)
        return false;
    m_byName.remove(nameKey(sheet(index).name()));
    m_sheets.erase(m_sheets.begin() + index);
    // The active index moves down when an earlier sheet goes, or when the active sheet was the
    // last one, so it still points at a sheet.
    if (m_active > index || m_active >= sheetCount())
        m_active = qMax(0, m_active - 1);
    return true;
}

} // namespace wb
