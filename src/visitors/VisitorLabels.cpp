/*
 * Fills the invitation-label template: readAllVisitorLabels reads every visit with its company's
 * address, and printVisitorLabels builds a new document from PersonalInvite.xlsx on the shared
 * Excel object and hands its sheet to writeVisitorLabels, which adds the pages needed and writes
 * each label through writeLabel. The kind decides how many labels are written, whether the date is
 * a date or text, and whether the name line wraps and is fitted.
 */
#include "visitors/VisitorLabels.h"

#include "ui/ExcelOutput.h"

#include "core/Connection.h"
#include "core/QueryRecords.h"
#include "core/Sql.h"

using wb::CellRange;
using wb::LabelSheet;

namespace {
void writeLabel(LabelSheet &page, int n, const VisitorLabel &label, const QVariant &date, VisitorLabelKind kind)
{
    wb::Worksheet &sheet = page.sheet();
    const int row = LabelSheet::firstRow(n);
    const int x = page.firstColumn(n), y = page.lastColumn(n);

    page.put(row, x, label.postCode);
    page.put(row, y, date);
    sheet.setHorizontalAlignment(CellRange(row, y), wb::HAlign::Left);

    page.putWrappedLine(n, 1, label.address);
    page.putWrappedLine(n, 2, label.companyName);

    const CellRange last = page.line(n, 3);
    // A Null or empty name leaves the cell empty instead of writing the suffix alone.
    const QString name = label.peopleName.isNull() ? QString() : label.peopleName.toString();
    page.put(last.firstRow, x, name.isEmpty() ? QVariant() : QVariant(name + QStringLiteral("  收")));
    if (kind == VisitorLabelKind::CurrentCompany) {
        sheet.setWrapText(last);
        page.fitRow(last.firstRow, x);
    }
    // The name was put in the line's first cell before the merge, so the merged cell keeps it.
    sheet.merge(last);
    sheet.setHorizontalAlignment(last, wb::HAlign::Right);
    if (kind == VisitorLabelKind::CurrentCompany)
        sheet.setVerticalAlignment(last, wb::VAlign::Top);
}
} // namespace

void writeVisitorLabels(wb::Worksheet &sheet, const QVector<VisitorLabel> &labels, const QDate &businessDate,
                        VisitorLabelKind kind, const wb::LabelProgress &progress)
{
    LabelSheet page(sheet, LabelSheet::Layout::PersonalInvite);
    int n = qMin(int(labels.size()), LabelSheet::kMaxLabels);
    // The current visit makes one label at most: three labels given still write only label 0.
    if (kind == VisitorLabelKind::CurrentVisitor)
        n = qMin(n, 1);
    // The pages for all n labels are added before the first label is written.
    page.addPages(n);
    // Every label carries the business date; the last button's labels hold it as text.
    const QVariant date = kind == VisitorLabelKind::AllVisitors
        ? QVariant(businessDate.toString(QStringLiteral("yyyy-MM-dd")))
        : QVariant(businessDate);
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress(i);
        writeLabel(page, i, labels.at(i), date, kind);
    }
}

bool readAllVisitorLabels(QVector<VisitorLabel> *labels, QString *error)
{
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT c.PostCode AS postcode, c.Address AS address, c.CompanyName AS companyname, "
                       "p.PeopleName AS peoplename "
                       "FROM personal v LEFT JOIN people p ON p.PeopleID = v.PeopleID "
                       "LEFT JOIN Company c ON c.CompanyID = p.CompanyID "
                       "ORDER BY coalesce(c.CompanyID, ''), v.PeopleID, v.FairID"));
    return recordsOf<VisitorLabel, 4>(rs, labels, error);
}

bool printVisitorLabels(const QVector<VisitorLabel> &labels, const QDate &businessDate, VisitorLabelKind kind,
                        const wb::LabelProgress &progress)
{
    GetExcel();
    const wb::Workbook *doc = wb::makeTemplateDocument(
        *gExcel, wb::labelTemplatePath(QStringLiteral("PersonalInvite.xlsx")), QStringLiteral("参观人员邀请函"),
        LabelSheet::Layout::PersonalInvite,
        kind == VisitorLabelKind::CurrentVisitor ? qMin(int(labels.size()), 1) : int(labels.size()),
        [&](wb::Worksheet &sheet) { writeVisitorLabels(sheet, labels, businessDate, kind, progress); });
    gExcel->setVisible(true);
    ReleaseExcel();
    // True only when the template document was made; Excel is shown and released either way.
    return doc != nullptr;
}
