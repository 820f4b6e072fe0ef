/*
 * Lays labels out on a template sheet and builds label documents from templates. columnsOf maps
 * each layout to its label columns and page block. From these, firstRow, firstColumn and line
 * place label n, and addPages repeats the block below the first page. put and putWrappedLine write
 * values, and fitRow remembers row heights in m_fitted so both labels of a band share the taller
 * one. makeTemplateDocument reads the template into a local workbook, refuses it when
 * labelPrintSize exceeds the limit, lets the caller fill it, and copies the sheet into the
 * application.
 */
#include "core/workbook/LabelSheet.h"

#include "core/workbook/Application.h"
#include "core/workbook/XlsxReader.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

namespace wb {

namespace {
struct Columns
{
    int left;      // first column of the left label
    int right;     // first column of the right label
    int span;      // columns of one label
    int blockLast; // last column of the page block (0: no block)
};

Columns columnsOf(LabelSheet::Layout layout)
{
    switch (layout) {
    case LabelSheet::Layout::Invite:
        // Invite: left label A:B, right D:E, block A:E.
        return {1, 4, 2, 5};
    case LabelSheet::Layout::PersonalInvite:
        return {1, 3, 2, 4};
    case LabelSheet::Layout::Badge:
        break;
    }
    // Badge: left A:C, right D:F, and no block (0), so block() is invalid and addPages does
    // nothing.
    return {1, 4, 3, 0};
}
} // namespace

LabelSheet::LabelSheet(Worksheet &sheet, Layout layout) : m_sheet(sheet), m_layout(layout) {}

int LabelSheet::pageCount(int labels)
{
    // Rounds up, at least 1. Example: 17 labels give (17 + 15) / 16 = 2 pages, and 0 labels give
    // 1.
    return qMax(1, (labels + kLabelsPerPage - 1) / kLabelsPerPage);
}

CellRange LabelSheet::blockOf(Layout layout)
{
    const int last = columnsOf(layout).blockLast;
    return last > 0 ? CellRange(1, 1, kPageRows, last) : CellRange();
}

void LabelSheet::addPages(int labels)
{
    const CellRange source = block();
    if (!source.isValid())
        return;
    // Example: 40 labels give 3 pages, so the block is pasted at rows 33 and 65.
    const int pages = pageCount(qMin(labels, kMaxLabels));
    for (int page = 1; page < pages; ++page) {
        const int top = page * kPageRows + 1;
        m_sheet.copyRange(source, top, 1);
        for (int row = top; row < top + kPageRows; ++row)
            m_sheet.setRowHeight(row, kPastedRowHeight);
    }
}

int LabelSheet::firstColumn(int label) const
{
    const Columns c = columnsOf(m_layout);
    return label % 2 == 0 ? c.left : c.right;
}

int LabelSheet::lastColumn(int label) const
{
    return firstColumn(label) + columnsOf(m_layout).span - 1;
}

CellRange LabelSheet::line(int label, int k) const
{
    const int row = firstRow(label) + k;
    return CellRange(row, firstColumn(label), row, lastColumn(label));
}

void LabelSheet::put(Worksheet &sheet, int row, int column, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        sheet.clearValue(row, column);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // A date-time keeps only its date.
        const QDate date = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        sheet.setDate(row, column, date); // a date cell without a format of its own is written "yyyy-mm-dd"
        return;
    }
    default:
        break;
    }
    const QString text = value.toString();
    if (text.isEmpty())
        sheet.clearValue(row, column);
    else
        sheet.setText(row, column, text);
}

void LabelSheet::fitRow(int row, int column)
{
    // Never lowers the row: the label fitted second in a band cannot shrink what the first one
    // needed.
    const double height = qMax(m_fitted.value(row), m_sheet.contentHeight(row, column));
    m_fitted.insert(row, height);
    m_sheet.setRowHeight(row, height);
}

void LabelSheet::putWrappedLine(int label, int k, const QVariant &value)
{
    const CellRange range = line(label, k);
    const int column = firstColumn(label);
    put(range.firstRow, column, value);
    m_sheet.setWrapText(range);
    // Measured while the value still sits in one unmerged cell, so the fit follows that cell's
    // width alone.
    fitRow(range.firstRow, column);
    m_sheet.merge(range);
    m_sheet.setVerticalAlignment(range, VAlign::Top);
}

QString labelTemplatePath(const QString &fileName)
{
    return homeFile(fileName);
}

bool readLabelTemplate(const QString &path, Workbook &book)
{
    QString error;
    // A readable file with no sheets also counts as a failure.
    if (readXlsx(path, book, &error) && book.sheetCount() > 0)
        return true;
    dialogs().message(QStringLiteral("无法读取模板文件：") + QDir::toNativeSeparators(path), QStringLiteral("提示"),
                      MsgIcon::Warning);
    return false;
}

qint64 labelPrintSize(const Worksheet &templ, LabelSheet::Layout layout, int labels)
{
    // A cell's place in the file, its address and its format, besides its text.
    constexpr qint64 kCellCost = 16;
    qint64 all = 0, block = 0;
    const CellRange pageBlock = LabelSheet::blockOf(layout);
    templ.forEachCell([&](int row, int column, const Cell &cell) {
        // Only text cells add their length; other cells cost kCellCost alone.
        const qint64 size = kCellCost + (cell.type == CellType::Text ? cell.value.toString().size() : 0);
        all += size;
        if (pageBlock.isValid() && pageBlock.contains(row, column))
            block += size;
    });
    const int pages = LabelSheet::pageCount(qBound(0, labels, LabelSheet::kMaxLabels));
    // Example: a template of 100 cells, all in the block, with 2000 text characters gives all =
    // 3600. With 40 labels there are 3 pages, so the size is 3600 + 3600 × 2 = 10800.
    return all + block * (pages - 1);
}

Workbook *makeTemplateDocument(Application &app, const QString &templatePath, const QString &title,
                               LabelSheet::Layout layout, int labels, const std::function<void(Worksheet &)> &fill)
{
    Workbook templ;
    if (!readLabelTemplate(templatePath, templ))
        return nullptr;
    Worksheet &sheet = templ.activeSheet();
    // Checked before fill runs, so a refused template costs no work.
    if (labelPrintSize(sheet, layout, labels) > kMaxLabelPrint) {
        dialogs().message(QStringLiteral("模板文件内容太多，不能打印：") + QDir::toNativeSeparators(templatePath),
                          QStringLiteral("提示"), MsgIcon::Warning);
        return nullptr;
    }
    if (fill)
        fill(sheet);
    Workbook &book = app.copySheetToNewWorkbook(sheet);
    book.setTitle(title);
    // The template workbook is local and dropped on return; only the copy reaches the application.
    book.activeSheet().removeAllBorders();
    return &book;
}

} // namespace wb
