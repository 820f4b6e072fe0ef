#include "ui/ExcelOutput.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Money.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "core/workbook/XlsxWriter.h"
#include "ui/GridModel.h"
#include "ui/ProgressBar.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <charconv>
#include <cmath>
#include <cstdio>

using wb::CellRange;

namespace {
const QString kCheckMark = QStringLiteral("√");
const QString kMoneyFormat = QStringLiteral("##,###.00");

// A grid column is Boolean when its model says so (header data "Check" under Qt::UserRole),
// when it shows check boxes (its cells answer Qt::CheckStateRole), or when its first value
// that is not Null is a bool.
bool isBooleanColumn(const QAbstractItemModel *model, int column)
{
    if (model->headerData(column, Qt::Horizontal, Qt::UserRole).toString() == QLatin1String("Check"))
        return true;
    const int rows = model->rowCount();
    if (rows > 0 && model->data(model->index(0, column), Qt::CheckStateRole).isValid())
        return true;
    for (int row = 0; row < rows; ++row) {
        const QVariant v = model->data(model->index(row, column), Qt::EditRole);
        if (v.isValid() && !v.isNull())
            return v.typeId() == QMetaType::Bool;
    }
    return false;
}

// The tick the report shows is the one the grid shows: a check box's state when the cell has
// one, else the stored flag (Null is not ticked, as the grid shows it).
bool isTicked(const QAbstractItemModel *model, const QModelIndex &index)
{
    const QVariant state = model->data(index, Qt::CheckStateRole);
    if (state.isValid())
        return state.toInt() == Qt::Checked;
    return flagValue(model->data(index, Qt::EditRole));
}

// The grid's own caption (the bar over its column headers): the "caption" property, else the
// grid's window title. A grid without one gives an empty title, as its caption bar is empty;
// the enclosing window's title is not the grid's caption.
QString gridCaption(QTableView *grid)
{
    const QString own = grid->property("caption").toString();
    return own.isEmpty() ? grid->windowTitle() : own;
}

void complain(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// A record set's value as a cell takes it: numbers as numbers (PostgreSQL hands numeric over as
// text), dates as dates, the rest as text.
QVariant sheetValue(const RecordSet &rs, int row, int column)
{
    const QVariant v = rs.value(row, column);
    if (v.isNull())
        return {};
    switch (rs.kind(column)) {
    case ColumnKind::Integer:
    case ColumnKind::Decimal:
    case ColumnKind::Money: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    case ColumnKind::Date:
        return dateValue(v);
    default:
        return v;
    }
}

// The core of the query lists and of the query tables on documents: the program runs the query
// itself (no connection text ever leaves it) and writes a header row and the typed rows at the
// cell as static values over the cells' formats, so borders drawn before stay where they are;
// the block's columns are fitted. Captions given head the columns in place of the result's own
// names. An invalid range when the query fails or gives no columns.
CellRange writeQueryBlock(wb::Worksheet &sheet, int top, int left, const SqlStatement &query, const QStringList &captions,
                          bool header, const QString &what)
{
    const RecordSet rs = query.query(dataConnection());
    if (!rs.ok()) {
        complain(QStringLiteral("Fairdex: query \"%1\" failed: %2").arg(what, rs.errorText()));
        return {};
    }
    const int columns = rs.columnCount();
    if (columns == 0)
        return {};
    QStringList names;
    for (int j = 0; j < columns; ++j)
        names << (j < captions.size() ? captions[j] : rs.columnName(j));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        QVector<QVariant> values(columns);
        for (int j = 0; j < columns; ++j)
            values[j] = sheetValue(rs, i, j);
        rows.append(std::move(values));
    }
    if (header)
        return sheet.writeTable(top, left, names, rows);
    // Without the header row the values start at the cell itself.
    for (int i = 0; i < rows.size(); ++i)
        for (int j = 0; j < columns; ++j)
            sheet.setValue(top + i, left + j, rows[i][j]);
    const CellRange values(top, left, top + qMax(0, int(rows.size()) - 1), left + columns - 1);
    sheet.autoFitColumns(values);
    return values;
}
} // namespace

void GetExcel()
{
    gExcel = wb::Application::attach();
}

void ReleaseExcel()
{
    gExcel.reset();
}

void DrawExcelBorders()
{
    wb::Worksheet *sheet = gExcel ? gExcel->activeSheet() : nullptr;
    if (sheet)
        sheet->drawThinBorders(sheet->selection());
}

bool ExcelQueryTable(const QString &destination, const QString &query, const QString &title)
{
    wb::Worksheet *sheet = gExcel ? gExcel->activeSheet() : nullptr;
    if (!sheet)
        return false;
    // The file the list is shown from is named after it unless its caller named the workbook.
    if (wb::Workbook *book = gExcel->activeWorkbook(); book && book->title().isEmpty())
        book->setTitle(title);
    int top = 0, left = 0;
    if (!wb::parseCellAddress(destination, &top, &left))
        return false;

    const CellRange table = writeQueryBlock(*sheet, top, left, SqlStatement(query), {}, true, title);
    if (!table.isValid())
        return false;
    sheet->select(table);
    sheet->drawThinBorders(table);

    const CellRange titleRange(2, 2, 2, 1 + table.columnCount());
    sheet->select(titleRange);
    sheet->unmerge(titleRange);
    sheet->modifyFormat(titleRange, [](wb::CellFormat &f) {
        f.bold = true;
        f.fontName = QStringLiteral("隶书");
        f.fontSize = 16;
        f.hAlign = wb::HAlign::Center;
        f.vAlign = wb::VAlign::Center;
        f.wrap = false;
        f.rotation = 0;
        f.indent = 0;
        f.shrinkToFit = false;
    });
    sheet->autoFitColumns(table);
    sheet->merge(titleRange);
    sheet->setText(2, 2, title);
    sheet->setShowGridlines(false);
    return true;
}

bool QueryOutputToExcel(const QString &cell, const SqlStatement &query, const QString &fieldNames,
                        const QStringList &captions)
{
    wb::Worksheet *sheet = gExcel ? gExcel->activeSheet() : nullptr;
    int row = 0, column = 0;
    if (!sheet || !wb::parseCellAddress(cell, &row, &column))
        return false;
    return writeQueryBlock(*sheet, row, column, query, captions, fieldNames != QLatin1String("False"), cell).isValid();
}

GridSheetWriter::GridSheetWriter(QTableView *grid) : m_model(grid ? grid->model() : nullptr)
{
    // The columns in the grid's display order, left to right; a column the user hid keeps its
    // place too, so the sheet's columns line up with the grid's own numbering.
    // Typed columns print as the grid shows them: numbers as number cells (money with the
    // grid's "##,###.00"), dates as yyyy-MM-dd text, flags as a tick, codes as their names.
    const auto *typed = qobject_cast<const GridModel *>(m_model);
    m_typed = typed;
    if (!m_model)
        return;
    const QHeaderView *header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= m_model->columnCount())
            continue;
        ColumnKind kind = typed ? typed->columnKind(logical) : ColumnKind::Text;
        if (typed && typed->codeNames(logical))
            kind = ColumnKind::Text;
        const bool boolean = typed ? kind == ColumnKind::Flag : isBooleanColumn(m_model, logical);
        m_columns.append({logical, boolean, kind});
    }
}

int GridSheetWriter::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void GridSheetWriter::writeCaptions(wb::Worksheet &sheet, int row, int firstColumn) const
{
    for (int p = 0; p < columnCount(); ++p)
        sheet.setText(row, firstColumn + p,
                      m_model->headerData(m_columns[p].logical, Qt::Horizontal, Qt::DisplayRole).toString());
}

namespace {
// A plain decimal text ("-1234.5") as a double, the same correctly rounded value Qt's parser
// gives, without it: a PostgreSQL numeric read exactly is kept as its text, and the general
// parser took some thousands of instructions per cell, a tenth of a large list's print. False
// for any other text (signs, spaces, exponents, words), which the general parser then reads.
bool plainDecimalToDouble(const QString &text, double *number)
{
    char bytes[48];
    const qsizetype n = text.size();
    if (n == 0 || n > qsizetype(sizeof bytes))
        return false;
    const QChar *p = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (!((c >= u'0' && c <= u'9') || c == u'.' || (c == u'-' && i == 0)))
            return false;
        bytes[i] = char(c);
    }
    const auto [end, error] = std::from_chars(bytes, bytes + n, *number, std::chars_format::fixed);
    return error == std::errc() && end == bytes + n;
}

// A grid cell of a number column as the report writes it: a number cell (money read exactly), or
// empty for Null and for a number a sheet cannot hold (infinite, undefined). False when the
// stored value is no number: the cell then takes the text the grid shows.
bool readNumber(ColumnKind kind, const QVariant &stored, wb::Cell &cell)
{
    if (stored.isNull())
        return true;
    bool ok = false;
    double number = 0;
    if (kind == ColumnKind::Money)
        number = Money::fromVariant(stored, &ok).toDouble();
    else if (stored.typeId() == QMetaType::QString && plainDecimalToDouble(stored.toString(), &number))
        ok = true;
    else
        number = stored.toDouble(&ok);
    if (ok && std::isfinite(number)) {
        cell.type = wb::CellType::Number;
        cell.value = number;
    }
    return ok;
}

void readText(QString text, wb::Cell &cell)
{
    if (!text.isEmpty()) {
        cell.type = wb::CellType::Text;
        cell.value = std::move(text);
    }
}

bool isNumberColumn(ColumnKind kind)
{
    return kind == ColumnKind::Money || kind == ColumnKind::Integer || kind == ColumnKind::Decimal;
}
} // namespace

void GridSheetWriter::readRow(int gridRow, QVector<wb::Cell> &cells) const
{
    cells.resize(columnCount());
    for (int p = 0; p < columnCount(); ++p) {
        wb::Cell &cell = cells[p];
        cell.type = wb::CellType::Empty;
        cell.value = QVariant();
        if (!m_model)
            continue;
        const Column &column = m_columns[p];
        // A GridModel is read through its cells, without an index and a role per cell.
        if (m_typed) {
            if (column.boolean) {
                if (flagValue(m_typed->cell(gridRow, column.logical)))
                    readText(kCheckMark, cell);
            } else if (!isNumberColumn(column.kind) || !readNumber(column.kind, m_typed->cell(gridRow, column.logical), cell)) {
                readText(m_typed->cellText(gridRow, column.logical), cell);
            }
            continue;
        }
        const QModelIndex index = m_model->index(gridRow, column.logical);
        if (column.boolean) {
            if (isTicked(m_model, index))
                readText(kCheckMark, cell);
        } else if (!isNumberColumn(column.kind) || !readNumber(column.kind, m_model->data(index, Qt::EditRole), cell)) {
            readText(m_model->data(index, Qt::DisplayRole).toString(), cell);
        }
    }
}

void GridSheetWriter::writeRow(wb::Worksheet &sheet, int gridRow, int row, int firstColumn) const
{
    QVector<wb::Cell> cells;
    readRow(gridRow, cells);
    for (int p = 0; p < columnCount(); ++p) {
        if (cells[p].type == wb::CellType::Number)
            sheet.setNumber(row, firstColumn + p, cells[p].value.toDouble());
        else if (cells[p].type == wb::CellType::Text)
            sheet.setText(row, firstColumn + p, cells[p].value.toString());
    }
}

namespace {
// The grid's rows as streamed rows of the report's sheet.
class GridRows : public wb::RowSource
{
public:
    explicit GridRows(const GridSheetWriter &writer) : m_writer(writer) {}
    int rowCount() const override { return m_writer.rowCount(); }
    int columnCount() const override { return m_writer.columnCount(); }
    void readRow(int row, QVector<wb::Cell> &cells) const override { m_writer.readRow(row, cells); }

private:
    const GridSheetWriter m_writer;
};
} // namespace

void GridSheetWriter::formatMoney(wb::Worksheet &sheet, int firstRow, int lastRow, int firstColumn) const
{
    for (int p = 0; p < columnCount() && lastRow >= firstRow; ++p)
        if (m_columns[p].kind == ColumnKind::Money)
            sheet.setNumberFormat(CellRange(firstRow, firstColumn + p, lastRow, firstColumn + p), kMoneyFormat);
}

void writeReportFooter(wb::Worksheet &sheet, int row)
{
    sheet.setText(row, 2, QStringLiteral("报表人：") + gOperatorName + QStringLiteral(" 报表时间：") + dateText(gLoginDate));
}

void BuildGridReport(wb::Workbook &book, QTableView *grid, const QString &title, const QString &subtitle)
{
    book.setTitle(title);
    wb::Worksheet &sheet = book.activeSheet();
    const GridSheetWriter writer(grid);
    const int rows = writer.rowCount();
    const int count = writer.columnCount();

    // Captions in row 4 from column B, rows from row 5, read from the grid as the sheet is
    // written. Text stays text.
    writer.writeCaptions(sheet, 4, 2);
    sheet.setRowSource(5, 2, std::make_shared<GridRows>(writer));
    writer.formatMoney(sheet, 5, 4 + rows, 2);
    const int lastRow = 4 + rows;
    if (count > 0) {
        const CellRange table(4, 2, lastRow, 1 + count);
        sheet.select(table);
        sheet.autoFitColumns(table);
        sheet.drawThinBorders(table);
    }
    sheet.select(QStringLiteral("A1"));
    sheet.setShowGridlines(false);

    // The title after the widths were fitted, so it does not widen column B.
    writeReportTitle(sheet, title, subtitle, count);

    // One empty row between the last data row (or the captions) and the footer.
    writeReportFooter(sheet, lastRow + 2);
    sheet.select(QStringLiteral("A1"));
}

void writeReportTitle(wb::Worksheet &sheet, const QString &title, const QString &subtitle, int columns)
{
    sheet.setText(2, 2, title);
    sheet.setFontSize(CellRange(2, 2), 18);
    const CellRange titleRange(2, 2, 2, qMax(2, 1 + columns));
    sheet.setHorizontalAlignment(titleRange, wb::HAlign::Center);
    sheet.merge(titleRange);
    sheet.setText(3, 2, subtitle);
}

void showReportWorkbook(const std::function<void(wb::Workbook &)> &build)
{
    WaitCursor wait;
    WorkProgress progress;
    wb::setWriteProgress([&progress](int permille) { progress.setPercent(permille / 10); });
    struct Stop
    {
        ~Stop() { wb::setWriteProgress({}); }
    } stop;
    // A reference of its own: gExcel is neither read nor changed.
    std::shared_ptr<wb::Application> app = wb::Application::attach();
    wb::Workbook &book = app->addWorkbook();
    build(book);
    app->setVisible(true);
    app->show(&book); // this report now; another document's workbook waits for its own end
}

void ExportGridToExcel(QTableView *grid, const QString &title, const QString &subtitle)
{
    if (!grid)
        return;
    showReportWorkbook([&](wb::Workbook &book) { BuildGridReport(book, grid, title, subtitle); });
}

void GridToExcel(QTableView *grid)
{
    if (!grid)
        return;
    ExportGridToExcel(grid, gridCaption(grid), QString());
}
