#include "core/workbook/XlsxWriter.h"
#include "core/workbook/TextMetrics.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace wb {

namespace {
// Cells hold at most this many characters in the file format.
constexpr int kMaxCellText = 32767;

std::function<void(int)> gProgress;
constexpr int kCellsPart = 600; // thousandths of a write's progress given to its cells

// Every text the file carries (cells, sheet names, font names, number formats) goes through
// here: UTF-16 as UTF-8, into a buffer kept from cell to cell (a million text cells need no
// million allocations). Characters XML 1.0 cannot carry, or that readers of the file refuse,
// become U+FFFD, as text read from SQLite does: C0 controls other than tab, line feed and
// carriage return (a NUL would also end the text where the library reads it), lone surrogates
// and the noncharacters (U+FDD0 to U+FDEF and the last two of every plane). One such character
// pasted into a name would otherwise leave a file no spreadsheet program opens.
const char *utf8(QStringView text, std::string &out)
{
    out.clear();
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    out.reserve(size_t(n) * 3);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') {
                out.push_back(char(c));
                continue;
            }
            c = QChar::ReplacementCharacter;
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
            continue;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
            if (!QChar::isNonCharacter(c)) {
                out.push_back(char(0xF0 | (c >> 18)));
                out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(char(0x80 | (c & 0x3F)));
                continue;
            }
            c = QChar::ReplacementCharacter;
        } else if (QChar::isSurrogate(c) || QChar::isNonCharacter(c)) {
            c = QChar::ReplacementCharacter;
        }
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return out.c_str();
}

// A cell's text as the file format holds it: at most so many characters, never ending in the
// first half of a pair.
QStringView cellText(const QString &text)
{
    if (text.size() <= kMaxCellText)
        return text;
    const qsizetype n = text.at(kMaxCellText - 1).isHighSurrogate() ? kMaxCellText - 1 : kMaxCellText;
    return QStringView(text).first(n);
}

lxw_color_t rgb(const QColor &c)
{
    return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue());
}

uint8_t xlsxLineStyle(LineStyle s)
{
    switch (s) {
    case LineStyle::None: return LXW_BORDER_NONE;
    case LineStyle::Thin: return LXW_BORDER_THIN;
    case LineStyle::Medium: return LXW_BORDER_MEDIUM;
    case LineStyle::Dashed: return LXW_BORDER_DASHED;
    case LineStyle::Dotted: return LXW_BORDER_DOTTED;
    case LineStyle::Thick: return LXW_BORDER_THICK;
    case LineStyle::Double: return LXW_BORDER_DOUBLE;
    case LineStyle::Hair: return LXW_BORDER_HAIR;
    }
    return LXW_BORDER_NONE;
}

uint8_t xlsxHAlign(HAlign a)
{
    switch (a) {
    case HAlign::General: return LXW_ALIGN_NONE;
    case HAlign::Left: return LXW_ALIGN_LEFT;
    case HAlign::Center: return LXW_ALIGN_CENTER;
    case HAlign::Right: return LXW_ALIGN_RIGHT;
    case HAlign::Fill: return LXW_ALIGN_FILL;
    case HAlign::Justify: return LXW_ALIGN_JUSTIFY;
    case HAlign::CenterAcross: return LXW_ALIGN_CENTER_ACROSS;
    case HAlign::Distributed: return LXW_ALIGN_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

uint8_t xlsxVAlign(VAlign a)
{
    switch (a) {
    case VAlign::Bottom: return LXW_ALIGN_NONE; // the file format's default
    case VAlign::Top: return LXW_ALIGN_VERTICAL_TOP;
    case VAlign::Center: return LXW_ALIGN_VERTICAL_CENTER;
    case VAlign::Justify: return LXW_ALIGN_VERTICAL_JUSTIFY;
    case VAlign::Distributed: return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    }
    return LXW_ALIGN_NONE;
}

// One file format per distinct cell format of the whole workbook.
class FormatTable
{
public:
    explicit FormatTable(lxw_workbook *book) : m_book(book) {}

    lxw_format *get(const CellFormat &f)
    {
        if (f.isDefault())
            return nullptr;
        auto it = m_formats.constFind(f);
        if (it != m_formats.constEnd())
            return it.value();
        lxw_format *x = workbook_add_format(m_book);
        if (!f.fontName.isEmpty())
            format_set_font_name(x, utf8(f.fontName, m_text));
        if (f.fontSize > 0)
            format_set_font_size(x, f.fontSize);
        if (f.bold)
            format_set_bold(x);
        if (f.italic)
            format_set_italic(x);
        if (f.underline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.fontColor.isValid())
            format_set_font_color(x, rgb(f.fontColor));
        if (f.fillColor.isValid()) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, rgb(f.fillColor));
        }
        if (f.hAlign != HAlign::General)
            format_set_align(x, xlsxHAlign(f.hAlign));
        if (f.vAlign != VAlign::Bottom)
            format_set_align(x, xlsxVAlign(f.vAlign));
        if (f.wrap)
            format_set_text_wrap(x);
        if (f.rotation != 0)
            format_set_rotation(x, int16_t(qBound(-90, f.rotation, 90)));
        if (f.indent > 0)
            format_set_indent(x, uint8_t(qMin(f.indent, 15)));
        if (f.shrinkToFit)
            format_set_shrink(x);
        if (!f.numberFormat.isEmpty())
            format_set_num_format(x, utf8(f.numberFormat, m_text));
        const struct
        {
            const Border &b;
            void (*style)(lxw_format *, uint8_t);
            void (*color)(lxw_format *, lxw_color_t);
        } edges[] = {{f.left, format_set_left, format_set_left_color},
                     {f.top, format_set_top, format_set_top_color},
                     {f.right, format_set_right, format_set_right_color},
                     {f.bottom, format_set_bottom, format_set_bottom_color}};
        for (const auto &e : edges) {
            if (e.b.style == LineStyle::None)
                continue;
            e.style(x, xlsxLineStyle(e.b.style));
            if (e.b.color.isValid())
                e.color(x, rgb(e.b.color));
        }
        m_formats.insert(f, x);
        return x;
    }

private:
    lxw_workbook *m_book;
    QHash<CellFormat, lxw_format *> m_formats;
    std::string m_text;
};

// Spreadsheet programs read "_xHHHH_" in a stored string as the character HHHH (that is how
// control characters are kept). Text that holds such a sequence itself gets its underscore
// written as "_x005F_", so "_x0041_" reads back as typed and not as "A".
QStringView protectEscapes(QStringView text, QString &escaped)
{
    if (!text.contains(u'_') || !text.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return text;
    // Each underscore that opens such a sequence, also one that closes the one before.
    static const QRegularExpression escape(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    escaped = text.toString();
    escaped.replace(escape, QStringLiteral("_x005F_"));
    return escaped;
}

// The library writes a merge with a blank in the first cell's format in every other cell of
// the area, which is how a merged area keeps its borders and fill where the sheet holds no cell
// of its own. A template's merge over a whole sheet would be seventeen thousand million blanks
// (the process dies of it), so the padding of a workbook stops at this many cells, some 60 MB
// and half a second of the library's work; a merge past it is written alone, its area's cells
// still written as the sheet holds them.
constexpr qint64 kMostMergePadding = 500000;

// A merge as the merged area alone, without the blanks worksheet_merge_range writes: the area
// is put on the sheet's list of merges just as that function puts it (the list is freed with
// the sheet).
lxw_error mergeAlone(lxw_worksheet *ws, const CellRange &m)
{
    auto *area = static_cast<lxw_merged_range *>(calloc(1, sizeof(lxw_merged_range)));
    if (!area)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    area->first_row = lxw_row_t(m.firstRow - 1);
    area->last_row = lxw_row_t(m.lastRow - 1);
    area->first_col = lxw_col_t(m.firstColumn - 1);
    area->last_col = lxw_col_t(m.lastColumn - 1);
    STAILQ_INSERT_TAIL(ws->merged_ranges, area, list_pointers);
    ++ws->merged_range_count;
    return LXW_NO_ERROR;
}

bool writeFailed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Writes one cell's value (or a blank carrying its format). A cell's own format wins; a date
// without a number format is shown as yyyy-mm-dd.
lxw_error writeCell(lxw_worksheet *ws, FormatTable &formats, int row, int col, const Cell &cell,
                    const CellFormat &format, lxw_format *written, std::string &buffer)
{
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(col - 1);
    switch (cell.type) {
    case CellType::Empty:
        return worksheet_write_blank(ws, r, c, written);
    case CellType::Text: {
        // Always a string: never read as a number, a date or a formula.
        const QString text = cell.value.toString();
        QString escaped;
        return worksheet_write_string(ws, r, c, utf8(protectEscapes(cellText(text), escaped), buffer), written);
    }
    case CellType::Number:
        return worksheet_write_number(ws, r, c, cell.value.toDouble(), written);
    case CellType::Boolean:
        return worksheet_write_boolean(ws, r, c, cell.value.toBool() ? 1 : 0, written);
    case CellType::Date: {
        CellFormat f = format;
        if (f.numberFormat.isEmpty())
            f.numberFormat = QStringLiteral("yyyy-mm-dd");
        const QDate d = cell.value.toDate();
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
        return worksheet_write_datetime(ws, r, c, &dt, formats.get(f));
    }
    }
    return LXW_NO_ERROR;
}
} // namespace

bool writeXlsx(const Workbook &book, const QString &path, QString *error)
{
    // Cells are kept row by row, so the file can be written a row at a time (libxlsxwriter's
    // constant-memory mode keeps one row, not every cell and every distinct text) unless a
    // merge spans rows: its blanks would reach back into rows already written.
    // That mode also gives every sheet a temporary file and a buffer of a whole row of columns,
    // held until the file is closed, and closing each costs time that grows with the number of
    // open files: a workbook of thousands of small sheets (one per participant) is written
    // faster, and its few cells held cheaply, the ordinary way.
    constexpr int kMostStreamedSheets = 32;
    bool streamed = book.sheetCount() <= kMostStreamedSheets;
    for (int i = 0; i < book.sheetCount() && streamed; ++i)
        for (const CellRange &m : book.sheet(i).merges())
            streamed = streamed && m.firstRow == m.lastRow;
    lxw_workbook_options options{};
    options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook *out = workbook_new_opt(fileName.constData(), &options);
    if (!out)
        return writeFailed(error, QStringLiteral("cannot start the workbook"));
    FormatTable formats(out);
    std::string buffer;
    // Progress by rows while the cells are written, then by time while the file is closed:
    // packing the sheets into the zip takes about as long again as writing the cells did
    // (0.7 to 0.8 of it for a large list), so the cells take the first 60%.
    const std::function<void(int)> progress = gProgress;
    qint64 rowsTotal = 0, rowsDone = 0;
    if (progress) {
        for (int i = 0; i < book.sheetCount(); ++i)
            rowsTotal += book.sheet(i).usedRange().rowCount();
        progress(0);
    }
    QElapsedTimer clock;
    clock.start();
    lxw_error firstError = LXW_NO_ERROR;
    qint64 padded = 0; // cells of merged areas padded with blanks so far
    auto note = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR)
            firstError = e;
    };

    for (int i = 0; i < book.sheetCount(); ++i) {
        const Worksheet &sheet = book.sheet(i);
        lxw_worksheet *ws = workbook_add_worksheet(out, utf8(sheet.name(), buffer));
        if (!ws) // a name the file format refuses: keep the sheet under a plain one
            ws = workbook_add_worksheet(out, QStringLiteral("Sheet%1").arg(i + 1).toUtf8().constData());
        if (!ws)
            ws = workbook_add_worksheet(out, nullptr);
        if (!ws) {
            workbook_close(out);
            return writeFailed(error, QStringLiteral("cannot add sheet %1").arg(sheet.name()));
        }

        // A fit waiting for the streamed rows is measured here as they are written, and those
        // columns' widths set after the cells (a sheet's columns are written out at the end).
        const CellRange fit = sheet.pendingFit();
        // The widest so far of each fitted column (-1: none yet), by column - fit.firstColumn.
        std::vector<double> fitUnits(fit.isValid() ? size_t(fit.columnCount()) : 0, -1.0);
        for (auto [col, units] : sheet.pendingFitUnits().asKeyValueRange())
            if (fit.isValid() && col >= fit.firstColumn && col <= fit.lastColumn)
                fitUnits[size_t(col - fit.firstColumn)] = units;
        bool fitMerged = false;
        for (const CellRange &m : sheet.merges())
            fitMerged = fitMerged || m.intersects(fit);
        const auto &widths = sheet.widthsBeforeFit();
        const auto &columnFormats = sheet.columnNumberFormats();
        // A column's number format goes with its width (the default one when it has none).
        const auto setColumn = [&](int column, double width) {
            lxw_format *f = nullptr;
            if (columnFormats.contains(column)) {
                CellFormat numbers;
                numbers.numberFormat = columnFormats.value(column);
                f = formats.get(numbers);
            }
            note(worksheet_set_column(ws, lxw_col_t(column - 1), lxw_col_t(column - 1), width, f));
        };
        for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
            if (!columnFormats.contains(it.key()))
                setColumn(it.key(), it.value());
        for (auto it = columnFormats.constBegin(); it != columnFormats.constEnd(); ++it)
            setColumn(it.key(), widths.contains(it.key()) ? widths.value(it.key()) : LXW_DEF_COL_WIDTH);
        // The sheet's formats mapped once; a date without a number format goes through the table.
        std::vector<lxw_format *> byId;
        for (const CellFormat &f : sheet.formats())
            byId.push_back(formats.get(f));
        const auto writeHeight = [&](int row, double height) {
            note(worksheet_set_row(ws, lxw_row_t(row - 1), height, nullptr));
        };
        const auto writeMerge = [&](const CellRange &m) {
            // Blanks without a format are no cells at all: the library would only count them.
            lxw_format *look = formats.get(sheet.format(m.firstRow, m.firstColumn));
            const qint64 cells = qint64(m.rowCount()) * m.columnCount();
            if (!look || padded + cells > kMostMergePadding) {
                note(mergeAlone(ws, m));
                return;
            }
            padded += cells;
            note(worksheet_merge_range(ws, lxw_row_t(m.firstRow - 1), lxw_col_t(m.firstColumn - 1), lxw_row_t(m.lastRow - 1),
                                       lxw_col_t(m.lastColumn - 1), "", look));
        };
        const int firstRow = progress ? sheet.usedRange().firstRow : 0;
        int lastRow = 0;
        const auto writeOne = [&](int row, int col, const Cell &cell) {
            const CellFormat &format = sheet.formats().at(cell.formatId);
            note(writeCell(ws, formats, row, col, cell, format, byId[size_t(cell.formatId)], buffer));
            if (fit.contains(row, col) && cell.type != CellType::Empty && !(fitMerged && sheet.mergeAt(row, col).isValid())) {
                double &widest = fitUnits[size_t(col - fit.firstColumn)];
                widest = qMax(qMax(widest, 0.0), Worksheet::fitUnits(cell, format));
            }
            if (progress && row != lastRow) {
                lastRow = row;
                if ((row & 255) == 0)
                    progress(int(qMin<qint64>(kCellsPart, (rowsDone + row - firstRow) * kCellsPart / qMax<qint64>(1, rowsTotal))));
            }
        };
        if (streamed) {
            // Rows leave the writer as they are finished, so everything about a row (its
            // height, the merges it starts, its cells) is written before the next row's.
            std::multimap<int, std::function<void()>> before; // row -> what goes before its cells
            const auto &heights = sheet.rowHeights();
            for (auto it = heights.constBegin(); it != heights.constEnd(); ++it)
                before.emplace(it.key(), [&, row = it.key(), h = it.value()] { writeHeight(row, h); });
            for (const CellRange &m : sheet.merges())
                before.emplace(m.firstRow, [&, m] { writeMerge(m); });
            auto next = before.begin();
            sheet.forEachCell([&](int row, int col, const Cell &cell) {
                for (; next != before.end() && next->first <= row; ++next)
                    next->second();
                writeOne(row, col, cell);
            });
            for (; next != before.end(); ++next)
                next->second();
        } else {
            const auto &heights = sheet.rowHeights();
            for (auto it = heights.constBegin(); it != heights.constEnd(); ++it)
                writeHeight(it.key(), it.value());
            // Merges first (they write blanks over their area), then every cell with its own
            // value and format over them.
            for (const CellRange &m : sheet.merges())
                writeMerge(m);
            sheet.forEachCell(writeOne);
        }
        // The library counts a sheet's merges in 16 bits and writes none of them when the count
        // has come round to 0 (65,536 of them, a sheet of some 22,000 labels): the count is only
        // a hint to readers.
        if (!sheet.merges().isEmpty())
            ws->merged_range_count = uint16_t(qMin<qsizetype>(sheet.merges().size(), 0xFFFF));
        if (progress)
            rowsDone += sheet.usedRange().rowCount();
        for (int col = fit.firstColumn; fit.isValid() && col <= fit.lastColumn; ++col)
            if (const double units = fitUnits[size_t(col - fit.firstColumn)]; units >= 0)
                setColumn(col, qBound(0.0, fittedColumnWidth(units), 255.0));

        if (!sheet.showGridlines())
            worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        const CellRange sel = sheet.selection();
        if (sel.isValid() && !(sel.isSingleCell() && sel.firstRow == 1 && sel.firstColumn == 1))
            worksheet_set_selection(ws, lxw_row_t(sel.firstRow - 1), lxw_col_t(sel.firstColumn - 1),
                                    lxw_row_t(sel.lastRow - 1), lxw_col_t(sel.lastColumn - 1));
        std::vector<lxw_row_t> breaks;
        for (int row : sheet.pageBreaks())
            if (row > 1 && breaks.size() < 1023) // the file format's limit
                breaks.push_back(lxw_row_t(row - 1)); // the break follows this (0-based) row count
        if (!breaks.empty()) {
            breaks.push_back(0);
            note(worksheet_set_h_pagebreaks(ws, breaks.data()));
        }
        std::vector<lxw_col_t> columnBreaks;
        for (int col : sheet.columnBreaks())
            if (col > 1 && columnBreaks.size() < 1023)
                columnBreaks.push_back(lxw_col_t(col - 1));
        if (!columnBreaks.empty()) {
            columnBreaks.push_back(0);
            note(worksheet_set_v_pagebreaks(ws, columnBreaks.data()));
        }
        const PageSetup &page = sheet.pageSetup();
        if (page.landscape)
            worksheet_set_landscape(ws);
        if (page.paperSize > 0 && page.paperSize < 256)
            worksheet_set_paper(ws, uint8_t(page.paperSize));
        if (page.leftMargin >= 0 || page.rightMargin >= 0 || page.topMargin >= 0 || page.bottomMargin >= 0)
            worksheet_set_margins(ws, page.leftMargin, page.rightMargin, page.topMargin, page.bottomMargin);
        if (page.centerHorizontally)
            worksheet_center_horizontally(ws);
        if (page.fitToPagesWide >= 0)
            worksheet_fit_to_pages(ws, uint16_t(page.fitToPagesWide), uint16_t(qMax(0, page.fitToPagesTall)));
        if (i == book.activeIndex())
            worksheet_activate(ws);
    }

    lxw_error closed = LXW_NO_ERROR;
    if (!progress) {
        closed = workbook_close(out);
    } else {
        // Closing packs the sheets into the file and tells nothing while it runs: it runs
        // beside this thread, which keeps the bar moving on the time the cells took and
        // touches nothing of the workbook meanwhile. The bar slows as it nears the end, so a
        // slower packing than expected still moves it.
        progress(kCellsPart);
        const double expected = qMax(50.0, 0.8 * double(clock.elapsed()));
        QElapsedTimer packing;
        packing.start();
        auto closing = std::async(std::launch::async, [out] { return workbook_close(out); });
        while (closing.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready)
            progress(kCellsPart + int((999 - kCellsPart) * (1.0 - std::exp(-2.0 * double(packing.elapsed()) / expected))));
        closed = closing.get();
        progress(1000);
    }
    if (closed != LXW_NO_ERROR)
        return writeFailed(error, QString::fromUtf8(lxw_strerror(closed)));
    if (firstError != LXW_NO_ERROR && error)
        *error = QString::fromUtf8(lxw_strerror(firstError)); // written, with a cell or size skipped
    return true;
}

void setWriteProgress(std::function<void(int permille)> progress)
{
    gProgress = std::move(progress);
}

} // namespace wb
