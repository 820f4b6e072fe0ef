// Writes the default label templates from their description (labels.json): one workbook per
// entry, its only sheet holding the page block of eight label bands with the fonts, column
// widths, row heights and page set-up the description gives.
//     fairdex_make_templates <description.json> <output folder>
#include "core/workbook/Workbook.h"
#include "core/workbook/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Prints the reason to stderr under the tool's name and always answers false, so callers can write
// "return fail(...)".
bool fail(const QString &why)
{
    std::fprintf(stderr, "fairdex_make_templates: %s\n", why.toLocal8Bit().constData());
    return false;
}

// Builds one workbook from one description entry and writes it under out; any failure is printed
// and answers false.
bool makeTemplate(const QJsonObject &d, const QDir &out)
{
    const QString file = d.value(QStringLiteral("file")).toString();
    const QJsonArray columns = d.value(QStringLiteral("columns")).toArray();
    const QJsonArray heights = d.value(QStringLiteral("bandHeights")).toArray();
    const int bands = d.value(QStringLiteral("bands")).toInt();
    // An entry with no file, no columns, no band heights, or a band count that is missing or not
    // positive is refused before anything is written.
    if (file.isEmpty() || columns.isEmpty() || heights.isEmpty() || bands <= 0)
        return fail(QStringLiteral("an entry lacks its file, columns, bands or band heights"));

    wb::Workbook book;
    wb::Worksheet &sheet = book.sheet(0);
    const QString name = d.value(QStringLiteral("sheet")).toString();
    // An empty or missing sheet name keeps the workbook's own first sheet name; only a given name
    // that renameSheet refuses stops the entry.
    if (!name.isEmpty() && !book.renameSheet(0, name))
        return fail(QStringLiteral("%1: the sheet name \"%2\" cannot be used").arg(file, name));

    // Each band is one cycle through the listed heights, e.g. 8 bands with 3 heights gives 24
    // rows.
    const int rows = bands * int(heights.size());
    wb::CellFormat look;
    look.fontName = d.value(QStringLiteral("font")).toString();
    look.fontSize = d.value(QStringLiteral("fontSize")).toDouble();
    // A single format carries the font name and size, and every cell of the block shares its id.
    const int lookId = sheet.addFormat(look);
    for (int row = 1; row <= rows; ++row) {
        // Rows are 1-based, and (row - 1) % size cycles through the heights: with 3 heights, row 4
        // takes heights[0] again.
        sheet.setRowHeight(row, heights.at((row - 1) % heights.size()).toDouble());
        for (int col = 1; col <= int(columns.size()); ++col)
            sheet.setFormatId(row, col, lookId);
    }
    for (int col = 1; col <= int(columns.size()); ++col)
        sheet.setColumnWidth(col, columns.at(col - 1).toDouble());

    wb::PageSetup &page = sheet.pageSetup();
    page.paperSize = d.value(QStringLiteral("paperSize")).toInt();
    const QJsonObject margins = d.value(QStringLiteral("margins")).toObject();
    // A margin that is absent or not a number is written as -1.
    page.leftMargin = margins.value(QStringLiteral("left")).toDouble(-1);
    page.rightMargin = margins.value(QStringLiteral("right")).toDouble(-1);
    page.topMargin = margins.value(QStringLiteral("top")).toDouble(-1);
    page.bottomMargin = margins.value(QStringLiteral("bottom")).toDouble(-1);
    page.centerHorizontally = d.value(QStringLiteral("centerHorizontally")).toBool();

    // Written beside and then moved, so a failed run never leaves half a template behind.
    const QString target = out.filePath(file);
    const QString partial = target + QStringLiteral(".part");
    QString error;
    if (!wb::writeXlsx(book, partial, &error))
        return fail(QStringLiteral("%1: %2").arg(partial, error));
    // QFile::rename does not replace an existing file, so any old template is removed first.
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        return fail(QStringLiteral("cannot move %1 to %2").arg(partial, target));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Wrong arguments exit with 2; every other failure exits with 1.
    if (argc != 3) {
        fail(QStringLiteral("usage: fairdex_make_templates <description.json> <output folder>"));
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1").arg(in.fileName()));
        return 1;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &parseError);
    if (doc.isNull()) {
        fail(QStringLiteral("%1: %2").arg(in.fileName(), parseError.errorString()));
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(out.path())) {
        fail(QStringLiteral("cannot make %1").arg(out.path()));
        return 1;
    }
    // A missing "templates" array writes nothing and exits 0. The first entry that fails stops the
    // run, and templates already written stay in place.
    for (const QJsonValue &entry : doc.object().value(QStringLiteral("templates")).toArray())
        if (!makeTemplate(entry.toObject(), out))
            return 1;
    return 0;
}
