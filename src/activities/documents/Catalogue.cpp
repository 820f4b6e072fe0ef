// The catalogue sheet: one printed page per participant with its catalogue entry.
#include "activities/documents/Documents.h"

#include "ui/ExcelOutput.h"

namespace documents {

bool Catalogue(const QVector<Participant> &participants)
{
    if (participants.isEmpty())
        return false;
    DocumentRun run;
    GetExcel();
    wb::Workbook &book = gExcel->addWorkbook();
    book.setTitle(QStringLiteral("会刊"));
    gExcel->setVisible(true);
    wb::Worksheet &s = book.activeSheet();

    QStringList ids;
    ids.reserve(participants.size());
    for (const Participant &p : participants)
        ids << p.companyId;
    const QHash<QString, CompanyEntry> entries = companyEntries(ids);

    // The formats every block shares, made once.
    wb::CellFormat wrapped;
    wrapped.wrap = true;
    const int wrapId = s.addFormat(wrapped);
    s.setColumnWidth(2, 68);

    int r = 1;
    for (const Participant &p : participants) {
        const auto it = entries.constFind(p.companyId);
        // A participant whose entry cannot be read keeps the fixed texts and the formats.
        const bool found = it != entries.constEnd();
        const CompanyEntry e = found ? *it : CompanyEntry();
        const auto line = [&](int row, const QString &label, const QString &value) {
            if (found)
                s.setText(row, 2, label + value);
        };
        s.setText(r + 2, 2, QStringLiteral("Activity/类别:"));
        s.setText(r + 3, 2, QStringLiteral("Stand No./展位号:"));
        line(r + 4, QStringLiteral("单位英文名称:"), e.engName);
        s.setFormatId(r + 5, 2, wrapId);
        line(r + 5, QStringLiteral("单位中文名称:"), e.companyName);
        s.setRowHeight(r + 5, 33);
        s.setFormatId(r + 6, 2, wrapId);
        line(r + 6, QStringLiteral("单位地址:"), e.address);
        line(r + 7, QStringLiteral("邮编:"), e.postCode);
        line(r + 8, QStringLiteral("电话:"), e.officeTel);
        line(r + 9, QStringLiteral("传真:"), e.fax);
        line(r + 10, QStringLiteral("Email:"), e.email);
        line(r + 11, QStringLiteral("网址:"), e.ip);
        line(r + 12, QStringLiteral("联系人:"), e.peopleName);
        s.setFormatId(r + 13, 2, wrapId);
        s.setFormatId(r + 14, 2, wrapId);
        line(r + 13, QStringLiteral("业务和产品中文介绍:"), e.operation);
        s.setText(r + 14, 2, QStringLiteral("业务和产品英文介绍:"));
        // Each participant starts a new printed page. The file format keeps at most 1023 manual
        // breaks; the writer stores no more, and the cells beyond still hold every participant.
        s.select(wb::CellRange(r + 15, 2));
        s.addPageBreakBefore(s.activeRow());
        r += 14;
    }
    s.setShowGridlines(false);
    ReleaseExcel();
    return true;
}

} // namespace documents
