#pragma once
#include <QColor>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// A workbook model of our own: what the documents build, what tests inspect, and what the
// writer turns into an .xlsx file. Rows and columns count from 1, as on a sheet: row 1 is
// the first row, column 1 is column A.
namespace wb {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// "A" for 1, "Z" for 26, "AA" for 27; empty for a column out of range.
QString columnName(int column);
// 1 for "A" (letter case ignored), 0 when the text is not a column name.
int columnNumber(const QString &name);
// "B4" for row 4, column 2.
QString cellAddress(int row, int column);
// Reads "B4" (or "$B$4"); false when the text is not a cell address.
bool parseCellAddress(QStringView address, int *row, int *column);

// A number as a sheet shows it under a number format: "##,###.00" shows 1234.5 as "1,234.50",
// 0 as ".00" and -200 as "-200.00". Digit placeholders (0 # ?), thousands separators, decimals,
// percent, sections for positive;negative;zero, quoted and escaped literals are honoured;
// colours and conditions in brackets are ignored. General, an empty format and formats this
// does not read (dates, fractions, exponents) give the number's shortest decimal text.
QString formatNumber(double value, const QString &numberFormat);
// True when a number format shows a date (it holds day or year codes outside quotes).
bool isDateFormat(const QString &numberFormat);

// A rectangle of cells, corners included. An invalid range (row or column 0) is empty.
struct CellRange
{
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;

    CellRange() = default;
    CellRange(int row, int column) : firstRow(row), firstColumn(column), lastRow(row), lastColumn(column) {}
    // The corners in any order.
    CellRange(int row1, int column1, int row2, int column2);
    // "B2:H2", "B4" or "$B$2:$H$2"; an invalid range when the text is not one.
    static CellRange parse(const QString &address);

    bool isValid() const { return firstRow > 0 && firstColumn > 0 && lastRow >= firstRow && lastColumn >= firstColumn; }
    int rowCount() const { return isValid() ? lastRow - firstRow + 1 : 0; }
    int columnCount() const { return isValid() ? lastColumn - firstColumn + 1 : 0; }
    bool isSingleCell() const { return isValid() && firstRow == lastRow && firstColumn == lastColumn; }
    bool contains(int row, int column) const
    {
        return isValid() && row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool contains(const CellRange &other) const
    {
        return other.isValid() && contains(other.firstRow, other.firstColumn) && contains(other.lastRow, other.lastColumn);
    }
    bool intersects(const CellRange &other) const;
    // The smallest range holding both (either may be invalid).
    CellRange united(const CellRange &other) const;
    // "B2:H2", or "B4" for one cell.
    QString address() const;
    bool operator==(const CellRange &o) const = default;
};

enum class HAlign { General, Left, Center, Right, Fill, Justify, CenterAcross, Distributed };
// A sheet's cells stand at the bottom of their row unless told otherwise.
enum class VAlign { Bottom, Top, Center, Justify, Distributed };
enum class LineStyle { None, Thin, Medium, Dashed, Dotted, Thick, Double, Hair };

struct Border
{
    LineStyle style = LineStyle::None;
    QColor color; // invalid: the automatic colour
    bool operator==(const Border &o) const { return style == o.style && color == o.color; }
    bool operator!=(const Border &o) const { return !(*this == o); }
};

enum class Edge { Left, Top, Right, Bottom };

// The look of one cell. Every member at its default means the sheet's default look.
struct CellFormat
{
    QString fontName;      // empty: the workbook's default font
    double fontSize = 0;   // points; 0: the default size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor fontColor;      // invalid: automatic
    QColor fillColor;      // invalid: no fill
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    int rotation = 0;      // degrees, -90..90
    int indent = 0;
    bool shrinkToFit = false;
    QString numberFormat;  // empty: General (dates get "yyyy-mm-dd" when written)
    Border left, top, right, bottom;

    Border &border(Edge e);
    const Border &border(Edge e) const;
    bool isDefault() const;
    bool operator==(const CellFormat &o) const;
    bool operator!=(const CellFormat &o) const { return !(*this == o); }
};
size_t qHash(const CellFormat &f, size_t seed = 0);

enum class CellType { Empty, Text, Number, Date, Boolean };

struct Cell
{
    CellType type = CellType::Empty;
    QVariant value;   // QString, double, QDate or bool; invalid for an empty cell
    int formatId = 0; // index into the sheet's formats; 0 is the default look
};

// How a sheet prints. Members at their defaults leave the file format's own defaults.
struct PageSetup
{
    bool landscape = false;
    int paperSize = 0;          // the file format's paper codes: 9 is A4; 0 the printer's default
    double leftMargin = -1;     // inches; negative: the default margin
    double rightMargin = -1;
    double topMargin = -1;
    double bottomMargin = -1;
    bool centerHorizontally = false;
    int fitToPagesWide = -1;    // fit the print to so many pages; -1: no fitting
    int fitToPagesTall = -1;    // 0 with fitToPagesWide set: as many pages tall as needed
    bool operator==(const PageSetup &o) const = default;
};

// Rows a sheet reads, one at a time, from where they already are (a grid's rows) instead of
// holding them: a report of 100,000 rows is written without a second copy of every cell.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // One row's values, rows counted from 0: each cell's type and value, as many cells as
    // columnCount(). The sheet gives them their formats.
    virtual void readRow(int row, QVector<Cell> &cells) const = 0;
};

namespace detail {
// The merged areas of a sheet in the order they were made, with an index that finds the areas a
// range touches by looking only near it. The areas are sorted into classes by the power of two
// of their height and width; within a class each area is filed under the cell of a grid (of the
// class's least height and width) its first cell falls in. Areas that do not overlap put at most
// one area of a class into a grid cell, and an area of the class that touches a range starts at
// most twice the class's height above and twice its width left of the range, so a lookup reads a
// few grid cells per class (or the class's own areas, when fewer), however tall or many the
// others are: a sheet-tall merge costs the lookups near it nothing.
class MergeIndex
{
public:
    bool isEmpty() const { return m_areas.empty(); }
    // Files an area and returns its number; numbers rise in the order areas are added.
    quint64 add(const CellRange &area);
    void remove(quint64 id);
    const CellRange &area(quint64 id) const { return m_areas.at(id); }
    // The numbers of the areas the range touches, in the order they were added.
    QVector<quint64> touching(const CellRange &range) const;
    // The areas in the order they were added.
    const QVector<CellRange> &list() const;

private:
    // Each class has its areas filed twice, by grid row then column and by grid column then row:
    // a lookup walks whichever of the two crosses fewer grid lines of the range.
    struct SizeClass
    {
        std::multimap<quint64, quint64> byRow;    // (grid row, grid column) -> number
        std::multimap<quint64, quint64> byColumn; // (grid column, grid row) -> number
    };
    static int classOf(const CellRange &area);
    static quint64 gridKey(int major, int minor) { return (quint64(quint32(major)) << 32) | quint32(minor); }

    std::map<quint64, CellRange> m_areas; // number -> area
    std::map<int, SizeClass> m_classes;   // only classes holding areas
    quint64 m_next = 0;
    mutable QVector<CellRange> m_list;
    mutable bool m_listStale = false;
};

// What a sheet holds; kept apart so that a copy of a sheet can be made member by member and
// then read its streamed rows into itself.
struct SheetData
{
    QString m_name;
    std::map<quint64, Cell> m_cells;
    QVector<CellFormat> m_formats{CellFormat()};
    QHash<CellFormat, int> m_formatIds;
    // A sheet of labels holds tens of thousands of merges, and a template may hold any number.
    MergeIndex m_merges;
    // Mutable: a fit that waits for streamed rows sets its widths when a width is asked for.
    mutable QHash<int, double> m_columnWidths;
    QHash<int, double> m_rowHeights;
    QHash<int, QString> m_columnNumberFormats;
    QVector<int> m_pageBreaks;
    QVector<int> m_columnBreaks;
    PageSetup m_pageSetup;
    bool m_gridlines = true;
    CellRange m_selection{1, 1};
    int m_activeRow = 1;
    int m_activeColumn = 1;
    // Streamed rows: the area they cover, where they come from, the format of each of its
    // columns, and the last row read for single-cell reads.
    std::shared_ptr<const RowSource> m_source;
    CellRange m_streamed;
    QVector<int> m_streamedFormats;
    mutable QVector<Cell> m_rowCache;
    mutable int m_cachedRow = 0;
    // A fit of column widths over streamed rows, measured when the rows are read anyway: the
    // streamed cells still to measure, and the widest text so far of each of their columns.
    mutable CellRange m_fitStreamed;
    mutable QHash<int, double> m_fitUnits;
};
} // namespace detail

class Worksheet : private detail::SheetData
{
public:
    explicit Worksheet(const QString &name = QStringLiteral("Sheet1"));
    // A copy holds every cell itself: streamed rows are read into it.
    Worksheet(const Worksheet &other);
    Worksheet &operator=(const Worksheet &other);
    Worksheet(Worksheet &&) = default;
    Worksheet &operator=(Worksheet &&) = default;

    const QString &name() const { return m_name; }
    // Whether a sheet can carry the name: not empty, at most 31 characters, none of
    // : \ / ? * [ ], not starting or ending with '. A sheet in a workbook is renamed through
    // Workbook::renameSheet, which also keeps names unique.
    static bool isValidName(const QString &name);

    // ---- values
    // The type follows the value: QString text, numbers, QDate/QDateTime, bool; an invalid or
    // null value empties the cell. Text is never read as a number, date or formula.
    void setValue(int row, int column, const QVariant &value);
    void setText(int row, int column, const QString &text);
    void setNumber(int row, int column, double value);
    void setDate(int row, int column, const QDate &date);
    void setBool(int row, int column, bool value);
    // Empties the cell's value; its format stays.
    void clearValue(int row, int column);
    // Empties values (and formats with clearFormats) of a range.
    void clearRange(const CellRange &range, bool clearFormats = false);

    // Null for a cell never written.
    const Cell *cell(int row, int column) const;
    CellType type(int row, int column) const;
    QVariant value(int row, int column) const;
    // The value as text: numbers as shortest decimals, dates as yyyy-MM-dd, Booleans as
    // TRUE/FALSE, empty for an empty cell.
    QString text(int row, int column) const;
    QString text(const QString &address) const;
    // The value as the sheet shows it: a number under its cell's number format.
    QString shownText(int row, int column) const;
    // Every cell that holds a value or a format, row by row (streamed rows included).
    template <typename F> void forEachCell(F f) const { visitCells(CellRange(1, 1, kMaxRows, kMaxColumns), f); }
    int cellCount() const;

    // ---- streamed rows
    // Places the source's rows with their first cell at (row, column). The sheet holds none of
    // them: it reads them from the source where it is read or written, so the source must stay
    // as it is until then. Formatting a streamed column over all its streamed rows formats each
    // of its streamed cells, empty or not, without reading them; any other change that touches a
    // streamed cell first reads the rows into the sheet. A source without rows changes nothing.
    void setRowSource(int row, int column, std::shared_ptr<const RowSource> source);
    // The area of the streamed rows; invalid when there are none.
    CellRange streamedRange() const { return m_source ? m_streamed : CellRange(); }
    // Reads the streamed rows into the sheet, which then holds them like any other cells.
    void materializeRows();

    // ---- formats
    const CellFormat &format(int row, int column) const;
    const CellFormat &format(const QString &address) const;
    void setFormat(int row, int column, const CellFormat &format);
    // Changes the format of every cell of the range (empty cells included, so a bordered
    // empty row stays bordered). A range of whole columns or rows is limited to the used range.
    void modifyFormat(const CellRange &range, const std::function<void(CellFormat &)> &change);
    const QVector<CellFormat> &formats() const { return m_formats; }
    // The id of a format among the sheet's formats (added when new), for setting many cells
    // to one format quickly.
    int addFormat(const CellFormat &format) { return internFormat(format); }
    void setFormatId(int row, int column, int formatId);

    void setFontName(const CellRange &range, const QString &name);
    void setFontSize(const CellRange &range, double size);
    void setBold(const CellRange &range, bool bold = true);
    void setHorizontalAlignment(const CellRange &range, HAlign align);
    void setVerticalAlignment(const CellRange &range, VAlign align);
    void setWrapText(const CellRange &range, bool wrap = true);
    void setNumberFormat(const CellRange &range, const QString &format);
    // One edge (outer or inside) of a range: Left/Right/Top/Bottom are the outer edges.
    void setEdge(const CellRange &range, Edge edge, const Border &border);
    // The lines between the cells of a range.
    void setInsideVertical(const CellRange &range, const Border &border);
    void setInsideHorizontal(const CellRange &range, const Border &border);
    // Thin continuous lines of the automatic colour around and inside the range: every cell boxed.
    void drawThinBorders(const CellRange &range);
    // Takes every border off every cell of the sheet.
    void removeAllBorders();

    // ---- merges
    // Merges the range into one cell that keeps the first cell's value (the other values are
    // emptied). Merged areas the range touches are taken into it, so merges never overlap.
    // Merging one cell does nothing.
    void merge(const CellRange &range);
    // Undoes every merge that the range touches.
    void unmerge(const CellRange &range);
    // In the order they were made.
    const QVector<CellRange> &merges() const { return m_merges.list(); }
    // The merged area holding the cell, or an invalid range.
    CellRange mergeAt(int row, int column) const;

    // ---- sizes (widths in characters of the default font's digits, heights in points)
    static constexpr double kDefaultColumnWidth = 8.43;
    static constexpr double kDefaultRowHeight = 15.0;
    void setColumnWidth(int column, double width);
    double columnWidth(int column) const;
    bool hasColumnWidth(int column) const;
    const QHash<int, double> &columnWidths() const;
    // A number format of whole columns (a sheet's column format): cells written later in the
    // column without a number format of their own take it, as a sheet does.
    void setColumnNumberFormat(int firstColumn, int lastColumn, const QString &format);
    QString columnNumberFormat(int column) const { return m_columnNumberFormats.value(column); }
    const QHash<int, QString> &columnNumberFormats() const { return m_columnNumberFormats; }
    void setRowHeight(int row, double height);
    double rowHeight(int row) const;
    bool hasRowHeight(int row) const { return m_rowHeights.contains(row); }
    const QHash<int, double> &rowHeights() const { return m_rowHeights; }
    // The width of a range in points, as a sheet reports it.
    double widthPoints(const CellRange &range) const;
    // Fits the widths of the range's columns to the contents of the range's cells as they are
    // shown (numbers under their formats; merged cells do not count). A column without
    // contents in the range keeps its width.
    // Streamed rows are measured when they are next read (written to a file, copied, changed,
    // or a width asked for), so a report of a million rows reads them once, not twice; the
    // widths come out as if measured at once.
    void autoFitColumns(const CellRange &range);
    // The streamed cells a fit still has to measure (invalid when none), the widest text of
    // each of their columns among the cells measured so far, and the widths set so far: the
    // writer measures the rest as it writes the rows, with fitUnits and fittedColumnWidth.
    CellRange pendingFit() const { return m_source ? m_fitStreamed : CellRange(); }
    const QHash<int, double> &pendingFitUnits() const { return m_fitUnits; }
    const QHash<int, double> &widthsBeforeFit() const { return m_columnWidths; }
    // The room a cell's shown text takes, in the units of textWidthUnits, as a fit counts it.
    static double fitUnits(const Cell &cell, const CellFormat &format);
    // Fits the heights of the range's rows to their cells: wrapped text by its lines at the
    // column's width, larger fonts by their size. Merged cells do not count.
    void autoFitRows(const CellRange &range);
    // The height one cell's contents need on their own, as autoFitRows reckons it: wrapped text
    // by its lines at the cell's column width, larger fonts by their size; one line of the
    // default font for a cell never written.
    double contentHeight(int row, int column) const;

    // ---- the sheet
    bool showGridlines() const { return m_gridlines; }
    void setShowGridlines(bool on) { m_gridlines = on; }
    // The selection and its active cell (the selection's first cell unless set).
    CellRange selection() const { return m_selection; }
    int activeRow() const { return m_activeRow; }
    int activeColumn() const { return m_activeColumn; }
    void select(const CellRange &range);
    void select(const QString &address) { select(CellRange::parse(address)); }
    // From the first to the last row and column that hold a value, a format or a merge;
    // invalid for an empty sheet.
    CellRange usedRange() const;
    // Manual page breaks: a break stands before each of these rows.
    void addPageBreakBefore(int row);
    const QVector<int> &pageBreaks() const { return m_pageBreaks; }
    // A break stands before each of these columns.
    void addColumnBreakBefore(int column);
    const QVector<int> &columnBreaks() const { return m_columnBreaks; }
    PageSetup &pageSetup() { return m_pageSetup; }
    const PageSetup &pageSetup() const { return m_pageSetup; }

    // A result block: a header row of captions at (row, column) and the rows below it, each
    // value typed as setValue types it. Cells keep the formats they had (borders drawn before
    // stay), a column given a number format in numberFormats gets it on its data cells, and the
    // block's columns are fitted. Returns the block's range (header included).
    CellRange writeTable(int row, int column, const QStringList &header, const QVector<QVector<QVariant>> &rows,
                         const QStringList &numberFormats = {});

    // Copies values, formats and the merges lying wholly inside a range so that its first
    // cell lands on (row, column) of this sheet, as a copy and paste of a block does; row
    // heights and column widths are not copied.
    void copyRange(const CellRange &source, int row, int column);
    void copyRange(const Worksheet &from, const CellRange &source, int row, int column);

private:
    friend class Workbook;
    // False (and the name unchanged) when the name is not one a sheet can carry.
    bool setName(const QString &name);
    static QString cellText(const Cell &cell);
    double cellHeight(const Cell &cell, int column) const;
    // Numbers of the merged areas the range touches, in the order they were made.
    QVector<quint64> mergesTouching(const CellRange &range) const { return m_merges.touching(range); }
    // Empties the values (and formats with clearFormats) of the cells a range holds, without
    // limiting whole rows or columns to the used range first.
    void clearCells(const CellRange &range, bool clearFormats);
    static QString shownText(const Cell &cell, const CellFormat &format);
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    Cell &cellRef(int row, int column);
    int internFormat(const CellFormat &f);
    CellRange clipToUsed(const CellRange &range) const;
    void applyBorder(int row, int column, Edge edge, const Border &border);
    // Streamed rows are read into the sheet before a change touches one of their cells.
    void touch(const CellRange &range)
    {
        if (m_source && m_streamed.intersects(range))
            materializeRows();
    }
    void readStreamedRow(int row, QVector<Cell> &cells) const;
    // Measures the streamed rows a fit waits for and sets the widths (first thing before
    // anything that reads or changes what the fit measures).
    void measurePendingFit() const;
    // The cells of a range that hold a value or a format, held and streamed, row by row and
    // left to right.
    template <typename F> void visitCells(const CellRange &r, F &&f) const
    {
        if (!r.isValid())
            return;
        auto it = m_cells.lower_bound(key(r.firstRow, r.firstColumn));
        // The held cells of the range up to a cell, that one included.
        const auto heldUpTo = [&](int row, int column) {
            const quint64 end = key(row, column);
            for (; it != m_cells.end() && it->first <= end; ++it) {
                const int col = int(it->first & 0xffffffffu);
                if (col >= r.firstColumn && col <= r.lastColumn)
                    f(int(it->first >> 32), col, it->second);
            }
        };
        if (m_source && m_streamed.intersects(r)) {
            const int first = qMax(r.firstRow, m_streamed.firstRow), last = qMin(r.lastRow, m_streamed.lastRow);
            const int from = qMax(r.firstColumn, m_streamed.firstColumn), to = qMin(r.lastColumn, m_streamed.lastColumn);
            QVector<Cell> cells; // a buffer of its own: f may read the sheet
            heldUpTo(first - 1, kMaxColumns);
            for (int row = first; row <= last; ++row) {
                heldUpTo(row, m_streamed.firstColumn - 1);
                readStreamedRow(row, cells);
                for (int col = from; col <= to; ++col) {
                    const Cell &c = cells.at(col - m_streamed.firstColumn);
                    if (c.type != CellType::Empty || c.formatId != 0)
                        f(row, col, c);
                }
                heldUpTo(row, kMaxColumns);
            }
        }
        heldUpTo(r.lastRow, kMaxColumns);
    }

};

// Sheets with names and an order; one of them is active.
class Workbook
{
public:
    // A new workbook holds one empty sheet, "Sheet1".
    Workbook();
    Workbook(const Workbook &other);
    Workbook &operator=(const Workbook &other);
    Workbook(Workbook &&) = default;
    Workbook &operator=(Workbook &&) = default;

    // The text the file name is made from when the workbook is shown (a report's title).
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet &sheet(int index) { return *m_sheets.at(size_t(index)); }
    const Worksheet &sheet(int index) const { return *m_sheets.at(size_t(index)); }
    // The sheet of that name (letter case ignored), or null.
    Worksheet *sheet(const QString &name);
    int indexOf(const Worksheet *sheet) const;

    Worksheet &activeSheet() { return sheet(m_active); }
    const Worksheet &activeSheet() const { return sheet(m_active); }
    int activeIndex() const { return m_active; }
    void setActiveSheet(int index);

    // Adds a sheet before the active one and makes it active, named "Sheet" + the next number.
    Worksheet &addSheet();
    // Adds a copy of a sheet at the end (its name made unique) and makes it active.
    Worksheet &addSheetCopy(const Worksheet &sheet);
    // False, and the name unchanged, when the name is invalid or another sheet has it.
    bool renameSheet(int index, const QString &name);
    bool removeSheet(int index); // the last sheet cannot be removed

private:
    QString nextSheetName() const;
    // Names compare without regard to letter case.
    static QString nameKey(const QString &name);

    QString m_title;
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    // The sheets by name (see nameKey); every rename goes through renameSheet.
    QHash<QString, Worksheet *> m_byName;
    int m_active = 0;
    int m_sheetsMade = 0;
};

} // namespace wb
