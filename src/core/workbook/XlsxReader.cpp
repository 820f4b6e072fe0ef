/*
 * Reads an .xlsx package, given as bytes or as a file path, into a Workbook. It opens the zip,
 * follows the root relationships to the workbook part, then that part's relationships to find each
 * sheet, the shared strings and the styles. Shared strings and styles are parsed once into lists,
 * and each sheet's reader looks them up by index. Each sheet is then streamed with
 * QXmlStreamReader into a Worksheet: values by cell type, per-sheet deduplicated formats, column
 * widths, merges, breaks and page setup. One deadline, started at the beginning of readXlsxBytes,
 * bounds the sheet reading, and the result reaches the caller's Workbook only when every step
 * succeeded.
 */
#include "core/workbook/XlsxReader.h"

#include "core/workbook/TextMetrics.h"
#include "core/workbook/ZipReader.h"

#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QXmlStreamReader>

#include <array>
#include <cmath>
#include <map>

namespace wb {

namespace {
// Stores the reason only when the caller passed an error slot and always returns false, so each
// failure path can end with a single return statement.
bool failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The number formats every spreadsheet knows by number alone.
QString builtinFormat(int id)
{
    // Id 0 and every id not listed (such as 23 to 36, or anything above 49) yield an empty format
    // string; a custom code of the same id in styles.xml takes precedence over this table.
    switch (id) {
    case 0: return {};
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("($#,##0_);($#,##0)");
    case 6: return QStringLiteral("($#,##0_);[Red]($#,##0)");
    case 7: return QStringLiteral("($#,##0.00_);($#,##0.00)");
    case 8: return QStringLiteral("($#,##0.00_);[Red]($#,##0.00)");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?" "?/?" "?");
    case 14: return QStringLiteral("m/d/yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 37: return QStringLiteral("(#,##0_);(#,##0)");
    case 38: return QStringLiteral("(#,##0_);[Red](#,##0)");
    case 39: return QStringLiteral("(#,##0.00_);(#,##0.00)");
    case 40: return QStringLiteral("(#,##0.00_);[Red](#,##0.00)");
    case 41: return QStringLiteral("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
    case 42: return QStringLiteral("_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)");
    case 43: return QStringLiteral("_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)");
    case 44: return QStringLiteral("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return {};
    }
}

// Stored text keeps characters XML cannot hold as "_xHHHH_" (an underscore itself before such
// a sequence as "_x005F_").
QString unescapeStored(const QString &s)
{
    // Fast path that returns the input unchanged when no escape can occur.
    if (!s.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A sequence needs seven characters: underscore, x, four hex digits, underscore. The i + 6
        // < size test keeps s[i + 6] in bounds. In "A_x000D_B", i = 1 decodes 000D to a carriage
        // return and jumps to 7, and the loop's ++i moves on to 'B'. Non-hex digits fall through
        // and copy the underscore as text.
        if (s[i] == u'_' && i + 6 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X') && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A null view means the attribute is absent and yields `absent`. Otherwise only "1", "true" and
// "on" are true, and "0", "false" or anything else is false. Callers choose the default per
// attribute: showGridLines counts as true when absent, wrapText as false.
bool isTrue(QStringView v, bool absent = true)
{
    if (v.isNull())
        return absent;
    return v == u"1" || v == u"true" || v == u"on";
}

// Only an rgb attribute of six or eight hex digits gives a colour. With eight digits, the leading
// alpha pair is dropped by taking the right six, so "FF336699" becomes (0x33, 0x66, 0x99).
QColor readColor(const QXmlStreamAttributes &a)
{
    const QStringView rgb = a.value(QLatin1String("rgb"));
    if (rgb.size() == 8 || rgb.size() == 6) {
        bool ok = false;
        const uint v = rgb.right(6).toUInt(&ok, 16);
        if (ok)
            return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    }
    return {}; // automatic, theme and palette colours: the automatic colour
}

// Folds the file's line styles onto fewer LineStyle values. Empty or "none" means no line, and any
// unrecognised name falls back to Thin.
LineStyle lineStyle(QStringView s)
{
    if (s.isEmpty() || s == u"none")
        return LineStyle::None;
    if (s == u"thin")
        return LineStyle::Thin;
    // In the medium family, plain "medium" keeps Medium, while its dash-dot variants and
    // slantDashDot become Dashed.
    if (s == u"medium" || s == u"mediumDashDot" || s == u"mediumDashDotDot" || s == u"slantDashDot")
        return s == u"medium" ? LineStyle::Medium : LineStyle::Dashed;
    if (s == u"dashed" || s == u"dashDot" || s == u"dashDotDot" || s == u"mediumDashed")
        return LineStyle::Dashed;
    if (s == u"dotted")
        return LineStyle::Dotted;
    if (s == u"thick")
        return LineStyle::Thick;
    if (s == u"double")
        return LineStyle::Double;
    if (s == u"hair")
        return LineStyle::Hair;
    return LineStyle::Thin;
}

// An absent or unrecognised horizontal value gives General.
HAlign hAlign(QStringView s)
{
    if (s == u"left")
        return HAlign::Left;
    if (s == u"center")
        return HAlign::Center;
    if (s == u"right")
        return HAlign::Right;
    if (s == u"fill")
        return HAlign::Fill;
    if (s == u"justify")
        return HAlign::Justify;
    if (s == u"centerContinuous")
        return HAlign::CenterAcross;
    if (s == u"distributed")
        return HAlign::Distributed;
    return HAlign::General;
}

// An absent or unrecognised vertical value gives Bottom.
VAlign vAlign(QStringView s)
{
    if (s == u"top")
        return VAlign::Top;
    if (s == u"center")
        return VAlign::Center;
    if (s == u"justify")
        return VAlign::Justify;
    if (s == u"distributed")
        return VAlign::Distributed;
    return VAlign::Bottom;
}

// One <font> entry of styles.xml; size stays 0 and name stays empty when the entry omits them.
struct Font
{
    QString name;
    double size = 0;
    bool bold = false, italic = false, underline = false;
    QColor color;
};

// Each list is indexed by entry position in styles.xml, because a cellXfs entry refers to fonts,
// fills and borders by position. dateXf runs parallel to xfs and marks the styles whose number
// format shows a date.
struct Styles
{
    QHash<int, QString> numberFormats;
    QVector<Font> fonts;
    QVector<QColor> fills;
    QVector<std::array<Border, 4>> borders; // left, top, right, bottom
    QVector<CellFormat> xfs;
    QVector<bool> dateXf;
};

// Reads the text of an <si> or <is>: its <t>, or the <t> of each run; phonetic runs skipped.
QString readRichText(QXmlStreamReader &x)
{
    // Must be called with the reader on the <si> or <is> start tag; it consumes up to the matching
    // end tag. Direct <t> text and the <t> inside each <r> are concatenated, and everything else
    // (run properties, phonetic runs) is skipped. Escapes are undone once on the joined text.
    QString text;
    while (x.readNextStartElement()) {
        if (x.name() == u"t") {
            text += x.readElementText();
        } else if (x.name() == u"r") {
            while (x.readNextStartElement()) {
                if (x.name() == u"t")
                    text += x.readElementText();
                else
                    x.skipCurrentElement();
            }
        } else {
            x.skipCurrentElement();
        }
    }
    return unescapeStored(text);
}

// List position is the index a cell of type "s" stores. On malformed XML, atEnd() turns true and
// the strings read so far are returned without an error.
QStringList readSharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si")
            strings.append(readRichText(x));
    }
    return strings;
}

// Returns whatever was parsed before a reader error, since no error is checked here. The first
// readNextStartElement enters the root element, and each child is one section.
Styles readStyles(const QByteArray &xml)
{
    Styles st;
    QXmlStreamReader x(xml);
    if (!x.readNextStartElement())
        return st;
    while (x.readNextStartElement()) {
        const QStringView section = x.name();
        // Custom formats are keyed by numFmtId, so a later duplicate id replaces the earlier code.
        if (section == u"numFmts") {
            while (x.readNextStartElement()) {
                if (x.name() == u"numFmt")
                    st.numberFormats.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                            x.attributes().value(QLatin1String("formatCode")).toString());
                // Moves past the end of the current child, whatever it was, before the next
                // sibling is read.
                x.skipCurrentElement();
            }
        } else if (section == u"fonts") {
            // Each child is one font, and its children are properties. Absent val makes <b/> and
            // <i/> true through isTrue's default, and makes <u/> underlined because a null view
            // differs from "none".
            while (x.readNextStartElement()) {
                Font f;
                while (x.readNextStartElement()) {
                    const QStringView n = x.name();
                    const QStringView val = x.attributes().value(QLatin1String("val"));
                    if (n == u"b")
                        f.bold = isTrue(val);
                    else if (n == u"i")
                        f.italic = isTrue(val);
                    else if (n == u"u")
                        f.underline = val != u"none";
                    else if (n == u"sz")
                        f.size = val.toDouble();
                    else if (n == u"name" || n == u"rFont")
                        f.name = val.toString();
                    else if (n == u"color")
                        f.color = readColor(x.attributes());
                    // Property elements are finished here so the inner loop always resumes at the
                    // next sibling.
                    x.skipCurrentElement();
                }
                st.fonts.append(f);
            }
        } else if (section == u"fills") {
            // Only solid pattern fills keep their fgColor; other patterns append an invalid
            // colour, so positions still match fillId.
            while (x.readNextStartElement()) {
                QColor fill;
                while (x.readNextStartElement()) {
                    if (x.name() == u"patternFill" && x.attributes().value(QLatin1String("patternType")) == u"solid") {
                        while (x.readNextStartElement()) {
                            if (x.name() == u"fgColor")
                                fill = readColor(x.attributes());
                            x.skipCurrentElement();
                        }
                    } else {
                        x.skipCurrentElement();
                    }
                }
                st.fills.append(fill);
            }
        } else if (section == u"borders") {
            // "start" and "end" sides are stored as left and right; other children, such as
            // diagonal, are skipped.
            while (x.readNextStartElement()) {
                std::array<Border, 4> b;
                while (x.readNextStartElement()) {
                    const QStringView n = x.name();
                    const int edge = n == u"left" || n == u"start" ? 0 : n == u"top" ? 1 : n == u"right" || n == u"end" ? 2
                                   : n == u"bottom"                ? 3 : -1;
                    if (edge < 0) {
                        x.skipCurrentElement();
                        continue;
                    }
                    b[size_t(edge)].style = lineStyle(x.attributes().value(QLatin1String("style")));
                    while (x.readNextStartElement()) {
                        if (x.name() == u"color")
                            b[size_t(edge)].color = readColor(x.attributes());
                        x.skipCurrentElement();
                    }
                    // A side without a line drops its colour, so two unlined borders compare
                    // alike.
                    if (b[size_t(edge)].style == LineStyle::None)
                        b[size_t(edge)].color = QColor();
                }
                st.borders.append(b);
            }
        } else if (section == u"cellXfs") {
            // Relies on <fonts> coming before <cellXfs> in the file. Font 0 is the base, and
            // QVector::value gives a default Font when there is none. Out-of-range font, fill or
            // border ids likewise give default entries.
            const Font base = st.fonts.value(0);
            while (x.readNextStartElement()) {
                const QXmlStreamAttributes a = x.attributes();
                CellFormat f;
                const int numFmt = a.value(QLatin1String("numFmtId")).toInt();
                // A custom code registered under the id wins over the built-in table.
                f.numberFormat = st.numberFormats.contains(numFmt) ? st.numberFormats.value(numFmt) : builtinFormat(numFmt);
                const Font font = st.fonts.value(a.value(QLatin1String("fontId")).toInt());
                // Name and size are stored only where they differ from font 0; otherwise they stay
                // at CellFormat's defaults.
                if (font.name != base.name)
                    f.fontName = font.name;
                if (font.size != base.size)
                    f.fontSize = font.size;
                f.bold = font.bold;
                f.italic = font.italic;
                f.underline = font.underline;
                f.fontColor = font.color;
                f.fillColor = st.fills.value(a.value(QLatin1String("fillId")).toInt());
                const std::array<Border, 4> b = st.borders.value(a.value(QLatin1String("borderId")).toInt());
                f.left = b[0];
                f.top = b[1];
                f.right = b[2];
                f.bottom = b[3];
                while (x.readNextStartElement()) {
                    if (x.name() == u"alignment") {
                        const QXmlStreamAttributes al = x.attributes();
                        f.hAlign = hAlign(al.value(QLatin1String("horizontal")));
                        f.vAlign = vAlign(al.value(QLatin1String("vertical")));
                        f.wrap = isTrue(al.value(QLatin1String("wrapText")), false);
                        f.shrinkToFit = isTrue(al.value(QLatin1String("shrinkToFit")), false);
                        f.indent = al.value(QLatin1String("indent")).toInt();
                        const int rot = al.value(QLatin1String("textRotation")).toInt();
                        // Values 0 to 90 are kept as they are. Values 91 to 180 become negative,
                        // so 135 gives 90 - 135 = -45. Anything above 180, such as 255, becomes 0.
                        f.rotation = rot > 90 && rot <= 180 ? 90 - rot : rot > 180 ? 0 : rot;
                    }
                    x.skipCurrentElement();
                }
                st.xfs.append(f);
                // Ids 14 to 17 and 22 count as dates by number even if a custom code replaced
                // them; every other style is judged from its resolved format text by isDateFormat.
                st.dateXf.append(numFmt >= 14 && numFmt <= 17 ? true : numFmt == 22 || isDateFormat(f.numberFormat));
            }
        } else {
            // Sections not handled here (dxfs, cellStyles and so on) are skipped whole.
            x.skipCurrentElement();
        }
    }
    return st;
}

// A relationship part: id → target part name, resolved against the folder of the part it
// belongs to; and the target of the first relationship of each type (its last path segment).
struct Relations
{
    // Keyed by the relationship Id that parts such as workbook.xml cite. A repeated Id keeps the
    // later target, since insert replaces.
    QHash<QString, QString> byId;
    // Keyed by the Type URI's last segment, e.g. ".../relationships/styles" gives "styles"; only
    // the first relationship of each type is kept.
    QHash<QString, QString> byType;
};

// A leading "/" means the path is relative to the package root and is just stripped. Otherwise
// segments are appended to the base folder: ".." pops one, "." and empty segments are dropped, and
// ".." above the root is ignored. With base "xl/drawings", "../media/a.png" gives
// "xl/media/a.png".
QString resolvePart(const QString &baseFolder, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = baseFolder.isEmpty() ? QStringList() : baseFolder.split(u'/');
    for (const QString &seg : target.split(u'/')) {
        if (seg == QLatin1String(".."))
        {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (seg != QLatin1String(".") && !seg.isEmpty()) {
            parts.append(seg);
        }
    }
    return parts.join(u'/');
}

// A missing .rels part yields empty maps, so callers fall back to defaults. External targets such
// as hyperlinks are skipped because they are not parts of the package.
Relations readRelations(const ZipReader &zip, const QString &relsPart, const QString &baseFolder)
{
    Relations r;
    QByteArray xml;
    if (!zip.read(relsPart, &xml))
        return r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = x.attributes();
        if (a.value(QLatin1String("TargetMode")) == u"External")
            continue;
        const QString target = resolvePart(baseFolder, a.value(QLatin1String("Target")).toString());
        r.byId.insert(a.value(QLatin1String("Id")).toString(), target);
        const QString type = a.value(QLatin1String("Type")).toString().section(u'/', -1);
        if (!r.byType.contains(type))
            r.byType.insert(type, target);
    }
    return r;
}

// The negated test also rejects NaN. The fractional part (time of day) is dropped by floor. In the
// 1904 system, serial 0 is 1 January 1904; in the 1900 system, serials below 1 give a null date.
QDate serialDate(double serial, bool date1904)
{
    // Beyond the year 9999 no spreadsheet shows a date (and a huge value must not be cast).
    if (!(serial >= 0 && serial < 2958466))
        return {};
    const qint64 days = qint64(std::floor(serial));
    if (date1904)
        return QDate(1904, 1, 1).addDays(days);
    // Serial 1 is 1 January 1900 and 59 is 28 February. Serial 60, the nonexistent 29 February,
    // lands on 28 February again, and 61 is 1 March.
    if (days < 1)
        return {};
    // The 1900 system counts a 29 February 1900 that never was.
    return days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
}

// A width as the file stores it (character widths with the cell padding) back to the width
// a program was given: a sheet keeps whole pixels, so the given width comes back to the pixel.
double givenWidth(double stored)
{
    // Traced: stored 9.140625 gives (2340 + 18) / 256 * 7 = 64.48, truncated to 64 pixels, then
    // (64 - 5) / 7 = 8.4286, which gives 8.43. Widths under 12 pixels divide by 12 instead: stored
    // 1.0 gives 7 pixels and 0.58.
    if (stored <= 0)
        return 0;
    const double pixels = std::trunc((256.0 * stored + std::trunc(128.0 / 7)) / 256.0 * 7);
    if (pixels < 12)
        return std::round(pixels / 12.0 * 100) / 100;
    return std::trunc((pixels - 5) / 7 * 100 + 0.5) / 100;
}

// Column widths of <col> entries as ranges of columns: an entry over part of an earlier one
// cuts it, so that a file of whole-width entries costs its entries, not its entries times the
// sheet's columns.
class ColumnRanges
{
public:
    // Keeps the stored ranges non-overlapping and keyed by their first column; a range with first
    // > last is ignored. With [1,10]=5 stored, assign(4,6,8) leaves [1,3]=5, [4,6]=8 and [7,10]=5.
    void assign(int first, int last, double width)
    {
        if (first > last)
            return;
        // An earlier range that begins before this one keeps its part before it, and its part
        // after it when it reaches past.
        auto it = m_ranges.lower_bound(first);
        if (it != m_ranges.begin()) {
            const auto before = std::prev(it);
            if (before->second.last >= first) {
                const Range cut = before->second;
                before->second.last = first - 1;
                // The tail is keyed at last + 1, past this range, so the loop below stops at it
                // instead of erasing it.
                if (cut.last > last)
                    m_ranges[last + 1] = {cut.last, cut.width};
            }
        }
        // Ranges that begin inside this one go; the last of them may reach past it.
        it = m_ranges.lower_bound(first);
        // Stops at the first range that begins past `last`. With [9,20] stored and
        // assign(6,12,...), [9,20] is erased and its tail is kept as [13,20].
        while (it != m_ranges.end() && it->first <= last) {
            const Range gone = it->second;
            it = m_ranges.erase(it);
            if (gone.last > last)
                m_ranges[last + 1] = gone;
        }
        m_ranges[first] = {last, width};
    }
    // Because ranges never overlap, each column is set exactly once, and the cost is the number of
    // columns covered.
    void apply(Worksheet &sheet) const
    {
        for (const auto &[first, range] : m_ranges)
            for (int c = first; c <= range.last; ++c)
                sheet.setColumnWidth(c, range.width);
    }

private:
    // One run of columns sharing a width; its first column is the map key.
    struct Range
    {
        int last;
        double width;
    };
    std::map<int, Range> m_ranges; // first column -> range
};

// How long one workbook may take to read. Its reading is linear in its parts, so a real
// template reads in milliseconds and the largest crafted one in about a second; this is the
// backstop for what no bound foresaw, with room for a loaded or instrumented machine: a file
// that needs longer is refused rather than freezing the program.
int g_readMs = 30000;
// Returned by readSheet when the deadline passes, and prefixed with the sheet's part name by
// readXlsxBytes.
const QString kTooLong = QStringLiteral("the workbook takes too long to read");

// Fills `sheet` in place as sections arrive, so on failure the sheet may be partly filled. Returns
// false with the reason in `error`.
bool readSheet(const QByteArray &xml, Worksheet &sheet, const Styles &styles, const QStringList &shared,
               bool date1904, const QDeadlineTimer &deadline, QString *error)
{
    // Looked at once every thousand steps.
    int steps = 0;
    // One counter is shared by the column, row, cell, merge and break loops, so the & 1023 test
    // reads the clock once per 1024 of these steps together.
    const auto late = [&] { return (++steps & 1023) == 0 && deadline.hasExpired(); };
    QXmlStreamReader x(xml);
    // Format ids on this sheet per style number, and for dates written with the model's default.
    QHash<int, int> formatIds, dateFormatIds;
    // Adds each style to the sheet once per variant and reuses the id, because format ids belong
    // to this sheet. The default-date variant clears the number format so the date shows in the
    // model's default form.
    auto formatId = [&](int xf, bool defaultDate) {
        QHash<int, int> &ids = defaultDate ? dateFormatIds : formatIds;
        auto it = ids.constFind(xf);
        if (it != ids.constEnd())
            return it.value();
        CellFormat f = styles.xfs.value(xf);
        if (defaultDate)
            f.numberFormat.clear();
        const int id = sheet.addFormat(f);
        ids.insert(xf, id);
        return id;
    };
    // fitToPage comes from <sheetPr> and the page counts come from <pageSetup>; they are combined
    // after the loop, and the counts apply only when fitting was asked for.
    bool fitToPage = false;
    int fitWide = 1, fitTall = 1;
    PageSetup page;
    // The first start element is the root <worksheet>; without one, the reader's own error message
    // is returned.
    if (!x.readNextStartElement())
        return failed(error, x.errorString());
    while (x.readNextStartElement()) {
        const QStringView section = x.name();
        if (section == u"sheetPr") {
            while (x.readNextStartElement()) {
                if (x.name() == u"pageSetUpPr")
                    fitToPage = isTrue(x.attributes().value(QLatin1String("fitToPage")), false);
                x.skipCurrentElement();
            }
        } else if (section == u"sheetViews") {
            // Only the first <sheetView> is used. Gridlines count as shown when showGridLines is
            // absent.
            bool seen = false;
            while (x.readNextStartElement()) {
                if (x.name() != u"sheetView" || seen) {
                    x.skipCurrentElement();
                    continue;
                }
                seen = true;
                sheet.setShowGridlines(isTrue(x.attributes().value(QLatin1String("showGridLines"))));
                bool selected = false;
                while (x.readNextStartElement()) {
                    if (x.name() == u"selection" && !selected) {
                        selected = true;
                        // Uses the first range of the first <selection>'s sqref, or activeCell
                        // when sqref is empty; a range CellRange cannot parse is ignored.
                        const QString sqref = x.attributes().value(QLatin1String("sqref")).toString().section(u' ', 0, 0);
                        const CellRange sel = CellRange::parse(sqref.isEmpty() ? x.attributes().value(QLatin1String("activeCell")).toString() : sqref);
                        if (sel.isValid())
                            sheet.select(sel);
                    }
                    x.skipCurrentElement();
                }
            }
        } else if (section == u"cols") {
            // Each entry a range, a later one over an earlier one; the columns are set once.
            ColumnRanges widths;
            while (x.readNextStartElement()) {
                if (late())
                    return failed(error, kTooLong);
                const QXmlStreamAttributes a = x.attributes();
                x.skipCurrentElement();
                // customWidth counts as true when absent, so an entry is dropped only when
                // customWidth is explicitly false or width is missing. The attributes were copied
                // before skipCurrentElement advanced the reader.
                if (!isTrue(a.value(QLatin1String("customWidth"))) || !a.hasAttribute(QLatin1String("width")))
                    continue;
                // min is raised to at least 1 and max is capped at kMaxColumns; a missing max
                // reads as 0, which makes assign ignore the entry.
                const int first = qMax(1, a.value(QLatin1String("min")).toInt());
                const int last = qMin(kMaxColumns, a.value(QLatin1String("max")).toInt());
                widths.assign(first, last, givenWidth(a.value(QLatin1String("width")).toDouble()));
            }
            widths.apply(sheet);
        } else if (section == u"sheetData") {
            int rowNumber = 0;
            while (x.readNextStartElement()) {
                if (x.name() != u"row") {
                    x.skipCurrentElement();
                    continue;
                }
                if (late())
                    return failed(error, kTooLong);
                const QXmlStreamAttributes ra = x.attributes();
                const int r = ra.value(QLatin1String("r")).toInt();
                // A row without a positive r follows the previous one, so the first such row is
                // row 1.
                rowNumber = r > 0 ? r : rowNumber + 1;
                // A row past the limit fails the whole sheet rather than being skipped.
                if (rowNumber > kMaxRows)
                    return failed(error, QStringLiteral("row %1 is past the sheet's end").arg(rowNumber));
                if (isTrue(ra.value(QLatin1String("customHeight")), false) && ra.hasAttribute(QLatin1String("ht")))
                    sheet.setRowHeight(rowNumber, ra.value(QLatin1String("ht")).toDouble());
                // Holds the last cell's column so a cell without a usable address takes the next
                // column.
                int column = 0;
                while (x.readNextStartElement()) {
                    if (x.name() != u"c") {
                        x.skipCurrentElement();
                        continue;
                    }
                    if (late())
                        return failed(error, kTooLong);
                    const QXmlStreamAttributes a = x.attributes();
                    int row = rowNumber, col = 0;
                    // The address's own row is used when it parses, even if it differs from the
                    // enclosing row's number.
                    if (!a.hasAttribute(QLatin1String("r")) || !parseCellAddress(a.value(QLatin1String("r")), &row, &col)) {
                        row = rowNumber;
                        col = column + 1;
                    }
                    column = col;
                    // An absent s reads as style 0, which is never applied below.
                    const int xf = a.value(QLatin1String("s")).toInt();
                    const QStringView type = a.value(QLatin1String("t"));
                    QString v;
                    bool hasValue = false, inlineText = false;
                    while (x.readNextStartElement()) {
                        if (x.name() == u"v") {
                            v = x.readElementText();
                            hasValue = true;
                        } else if (x.name() == u"is") {
                            v = readRichText(x);
                            hasValue = inlineText = true;
                        } else {
                            x.skipCurrentElement(); // the formula: its cached value is kept
                        }
                    }
                    bool dateDefault = false;
                    if (hasValue) {
                        // An index that is not a number or is out of range leaves the cell without
                        // text, though its format is still applied.
                        if (type == u"s") {
                            bool ok = false;
                            const int index = v.toInt(&ok);
                            if (ok && index >= 0 && index < shared.size())
                                sheet.setText(row, col, shared.at(index));
                        } else if (inlineText || type == u"inlineStr" || type == u"str"
                                   || type == u"e") {
                            // Inline text was already unescaped by readRichText. Formula string
                            // results ("str") and error values ("e", e.g. "#DIV/0!") are unescaped
                            // here and stored as text.
                            sheet.setText(row, col, inlineText ? v : unescapeStored(v));
                        } else if (type == u"b") {
                            sheet.setBool(row, col, v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true"));
                        } else if (type == u"d") {
                            // Only the first ten characters are read as an ISO date, so any time
                            // part is dropped; an unparsable value leaves the cell empty.
                            const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
                            if (d.isValid())
                                sheet.setDate(row, col, d);
                        } else {
                            bool ok = false;
                            const double number = v.toDouble(&ok);
                            // A non-negative number under a date style becomes a date. If
                            // serialDate returns null, for example for serial 0 in the 1900 system
                            // or past year 9999, it is kept as a number instead.
                            if (ok && styles.dateXf.value(xf) && number >= 0) {
                                const QDate d = serialDate(number, date1904);
                                if (d.isValid()) {
                                    sheet.setDate(row, col, d);
                                    // A date styled exactly yyyy-mm-dd (any case) is given the
                                    // default-date variant of its style.
                                    dateDefault = styles.xfs.value(xf).numberFormat.compare(QLatin1String("yyyy-mm-dd"), Qt::CaseInsensitive) == 0;
                                } else {
                                    sheet.setNumber(row, col, number);
                                }
                            } else if (ok) {
                                sheet.setNumber(row, col, number);
                            }
                        }
                    }
                    // Style 0 and out-of-range styles are not applied, and neither is an id of 0
                    // returned by the sheet.
                    if (xf > 0 && xf < styles.xfs.size()) {
                        const int id = formatId(xf, dateDefault);
                        if (id != 0)
                            sheet.setFormatId(row, col, id);
                    }
                }
            }
        } else if (section == u"mergeCells") {
            // Each start element is counted toward the deadline; only valid ranges are merged.
            while (x.readNextStartElement()) {
                if (late())
                    return failed(error, kTooLong);
                if (x.name() == u"mergeCell") {
                    const CellRange m = CellRange::parse(x.attributes().value(QLatin1String("ref")).toString());
                    if (m.isValid())
                        sheet.merge(m);
                }
                x.skipCurrentElement();
            }
        } else if (section == u"printOptions") {
            // Read from the element's attributes alone; the element is then skipped.
            page.centerHorizontally = isTrue(x.attributes().value(QLatin1String("horizontalCentered")), false);
            x.skipCurrentElement();
        } else if (section == u"pageMargins") {
            const QXmlStreamAttributes a = x.attributes();
            // The file format's defaults stand for "not set".
            auto margin = [&](const char *name, double byDefault) {
                if (!a.hasAttribute(QLatin1String(name)))
                    return -1.0;
                const double v = a.value(QLatin1String(name)).toDouble();
                return qFuzzyCompare(v, byDefault) ? -1.0 : v;
            };
            page.leftMargin = margin("left", 0.7);
            page.rightMargin = margin("right", 0.7);
            page.topMargin = margin("top", 0.75);
            page.bottomMargin = margin("bottom", 0.75);
            x.skipCurrentElement();
        } else if (section == u"pageSetup") {
            const QXmlStreamAttributes a = x.attributes();
            // Anything but "landscape" means portrait, and an absent paperSize reads as 0.
            page.landscape = a.value(QLatin1String("orientation")) == u"landscape";
            page.paperSize = a.value(QLatin1String("paperSize")).toInt();
            // Absent counts keep 1, and a count is used only if sheetPr asked to fit to the page.
            if (a.hasAttribute(QLatin1String("fitToWidth")))
                fitWide = a.value(QLatin1String("fitToWidth")).toInt();
            if (a.hasAttribute(QLatin1String("fitToHeight")))
                fitTall = a.value(QLatin1String("fitToHeight")).toInt();
            x.skipCurrentElement();
        } else if (section == u"rowBreaks" || section == u"colBreaks") {
            const bool rows = section == u"rowBreaks";
            while (x.readNextStartElement()) {
                if (late())
                    return failed(error, kTooLong);
                // Only manual breaks are kept; an absent man attribute counts as manual.
                if (x.name() == u"brk" && isTrue(x.attributes().value(QLatin1String("man")))) {
                    // Out of range ids (beyond the sheet, or not a number) are dropped by the sheet.
                    const int id = int(qBound(-1LL, x.attributes().value(QLatin1String("id")).toLongLong(), qint64(kMaxRows)));
                    if (rows)
                        sheet.addPageBreakBefore(id + 1);
                    else
                        sheet.addColumnBreakBefore(id + 1);
                }
                x.skipCurrentElement();
            }
        } else {
            x.skipCurrentElement();
        }
    }
    // The loops above end quietly on malformed or truncated XML, so the reader's error is checked
    // here and fails the sheet.
    if (x.hasError())
        return failed(error, x.errorString());
    if (fitToPage) {
        page.fitToPagesWide = fitWide;
        page.fitToPagesTall = fitTall;
    }
    // Replaces the sheet's whole page setup, including margins left at -1.
    sheet.pageSetup() = page;
    return true;
}
} // namespace

// Takes effect for reads started afterwards, since each read captures the limit when it creates
// its deadline.
void setReadTimeLimit(int ms)
{
    g_readMs = ms;
}

bool readXlsxBytes(const QByteArray &bytes, Workbook &book, QString *error)
{
    // One deadline covers every sheet of the workbook. Only readSheet checks it, so unzipping and
    // the shared-string and style passes are not bounded by it.
    const QDeadlineTimer deadline(g_readMs);
    ZipReader zip;
    if (!zip.openBytes(bytes, error))
        return false;
    const Relations root = readRelations(zip, QStringLiteral("_rels/.rels"), QString());
    // Follows the root officeDocument relationship, falling back to xl/workbook.xml.
    QString workbookPart = root.byType.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    if (!zip.contains(workbookPart))
        return failed(error, QStringLiteral("not a workbook: %1 is missing").arg(workbookPart));
    // For "xl/workbook.xml" the folder is "xl" and the relationships part is
    // "xl/_rels/workbook.xml.rels"; a workbook at the package root gives
    // "_rels/workbook.xml.rels".
    const QString folder = workbookPart.section(u'/', 0, -2);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
        + workbookPart.section(u'/', -1) + QStringLiteral(".rels");
    const Relations rels = readRelations(zip, relsPart, folder);

    // Reused as the buffer for each part read below.
    QByteArray xml;
    if (!zip.read(workbookPart, &xml, error))
        return false;
    struct SheetRef
    {
        QString name, part;
    };
    QVector<SheetRef> sheets;
    int activeTab = 0;
    bool date1904 = false;
    {
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            // date1904 is false when absent. With several <workbookView> entries, the last one's
            // activeTab wins.
            if (x.name() == u"workbookPr") {
                date1904 = isTrue(x.attributes().value(QLatin1String("date1904")), false);
            } else if (x.name() == u"workbookView") {
                activeTab = x.attributes().value(QLatin1String("activeTab")).toInt();
            } else if (x.name() == u"sheet") {
                // The relationship id is taken from any prefixed attribute named id, whatever
                // prefix the file binds, and an unprefixed id is ignored. A sheet whose id has no
                // relationship gets an empty part.
                QString id;
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == u"id" && !a.prefix().isEmpty())
                        id = a.value().toString();
                sheets.append({x.attributes().value(QLatin1String("name")).toString(), rels.byId.value(id)});
            }
        }
        if (x.hasError())
            return failed(error, QStringLiteral("%1: %2").arg(workbookPart, x.errorString()));
    }
    if (sheets.isEmpty())
        return failed(error, QStringLiteral("the workbook has no sheets"));

    // Optional: without this part, cells of type "s" stay empty.
    QStringList shared;
    const QString sharedPart = rels.byType.value(QStringLiteral("sharedStrings"));
    if (!sharedPart.isEmpty() && zip.contains(sharedPart)) {
        if (!zip.read(sharedPart, &xml, error))
            return false;
        shared = readSharedStrings(xml);
    }
    // Optional: without styles, xfs is empty, so no cell format is applied and no number is read
    // as a date.
    Styles styles;
    const QString stylesPart = rels.byType.value(QStringLiteral("styles"));
    if (!stylesPart.isEmpty() && zip.contains(stylesPart)) {
        if (!zip.read(stylesPart, &xml, error))
            return false;
        styles = readStyles(xml);
    }

    // Built apart from `book` so a failure anywhere leaves the caller's workbook untouched.
    Workbook result;
    for (int i = 0; i < sheets.size(); ++i) {
        Worksheet *sheet = nullptr;
        if (i == 0) {
            // The first sheet is taken from the new Workbook rather than added; later ones are
            // appended under a placeholder name and renamed next. The pointer is used only within
            // this iteration, before another sheet is added.
            sheet = &result.sheet(0);
        } else {
            sheet = &result.addSheetCopy(Worksheet(QStringLiteral("Sheet%1").arg(i + 1)));
        }
        // A name that renameSheet refuses fails the whole read.
        if (!result.renameSheet(i, sheets[i].name))
            return failed(error, QStringLiteral("a sheet cannot be named \"%1\"").arg(sheets[i].name));
        if (sheets[i].part.isEmpty() || !zip.contains(sheets[i].part))
            continue; // a chart sheet or a missing part: an empty sheet keeps the order
        if (!zip.read(sheets[i].part, &xml, error))
            return false;
        QString why;
        // The reason is collected locally so it can be prefixed with the part name, e.g.
        // "xl/worksheets/sheet2.xml: row ... is past the sheet's end".
        if (!readSheet(xml, *sheet, styles, shared, date1904, deadline, &why))
            return failed(error, QStringLiteral("%1: %2").arg(sheets[i].part, why));
    }
    // Clamped into range: activeTab 5 with three sheets gives 2, and a negative value gives 0.
    result.setActiveSheet(qBound(0, activeTab, result.sheetCount() - 1));
    // Reached only after every sheet was read, so `book` is replaced all at once.
    book = std::move(result);
    return true;
}

// The title is set only after a successful read; it is the file name without its last suffix, so
// "q3.final.xlsx" gives "q3.final".
bool readXlsx(const QString &path, Workbook &book, QString *error)
{
    QByteArray bytes;
    if (!ZipReader::readFile(path, &bytes, error) || !readXlsxBytes(bytes, book, error))
        return false;
    book.setTitle(QFileInfo(path).completeBaseName());
    return true;
}

} // namespace wb
