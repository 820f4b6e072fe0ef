/*
 * Reads visit badges from the database and lays them out on a sheet: readAllBadges fills Badge
 * values from one joined query, writeBadges places them through a LabelSheet in its badge layout,
 * and printBadges opens a new workbook on the shared Excel object between GetExcel and
 * ReleaseExcel, writes its active sheet and shows it.
 */
#include "visitors/Badges.h"

#include "ui/ExcelOutput.h"

#include "core/Connection.h"
#include "core/Sql.h"

using wb::CellRange;
using wb::LabelSheet;

void writeBadges(wb::Worksheet &sheet, const QVector<Badge> &badges, const wb::LabelProgress &progress)
{
    LabelSheet page(sheet, LabelSheet::Layout::Badge);
    // Badges past LabelSheet::kMaxLabels are not written.
    const int n = qMin(int(badges.size()), LabelSheet::kMaxLabels);
    for (int i = 0; i < n; ++i) {
        // The callback gets the index of the badge about to be written, so it hears 0 first and
        // never the total.
        if (progress)
            progress(i);
        const Badge &badge = badges.at(i);
        const int row = LabelSheet::firstRow(i);
        const int z = page.lastColumn(i);

        // Both names go in the badge's last column, on its first two rows.
        page.put(row, z, badge.peopleName);
        page.put(row + 1, z, badge.peopleEngName);
        sheet.setHorizontalAlignment(CellRange(row, z, row + 1, z), wb::HAlign::Right);

        // The company lines wrap over the badge's width.
        page.putWrappedLine(i, 2, badge.companyName);
        page.putWrappedLine(i, 3, badge.companyEngName);
    }
}

bool readAllBadges(QVector<Badge> *badges, QString *error)
{
    // The two English names get aliases of their own: read by name they would collide.
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT p.PeopleName AS peoplename, p.EngName AS peopleengname, "
                       "c.CompanyName AS companyname, c.EngName AS companyengname "
                       "FROM personal v LEFT JOIN people p ON p.PeopleID = v.PeopleID "
                       "LEFT JOIN Company c ON c.CompanyID = p.CompanyID "
                       "ORDER BY coalesce(c.CompanyID, ''), v.PeopleID, v.FairID"));
    if (!rs.ok()) {
        *error = rs.errorText();
        return false;
    }
    // Cleared only after the query worked, so a failure leaves the caller's badges as they were.
    badges->clear();
    badges->reserve(rs.count());
    for (int row = 0; row < rs.count(); ++row)
        badges->append({rs.value(row, 0), rs.value(row, 1), rs.value(row, 2), rs.value(row, 3)});
    return true;
}

void printBadges(const QVector<Badge> &badges, const wb::LabelProgress &progress)
{
    GetExcel();
    wb::Workbook &book = gExcel->addWorkbook();
    book.setTitle(QStringLiteral("参观人员胸卡"));
    writeBadges(book.activeSheet(), badges, progress);
    gExcel->setVisible(true);
    ReleaseExcel();
}
