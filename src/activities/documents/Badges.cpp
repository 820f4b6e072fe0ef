// Participant badges: company name and English name, two badges side by side.
#include "activities/documents/Documents.h"

#include "core/BaseMdl.h"
#include "ui/ExcelOutput.h"

namespace documents {

namespace {

// The English names of the login fair's participants, in one query.
QHash<QString, QString> englishNames()
{
    return textByCompany(QStringLiteral("SELECT c.CompanyID, c.EngName FROM Company c JOIN faircompany f "
                                        "ON f.CompanyID = c.CompanyID WHERE f.FairID = ?"),
                         {gFairID});
}

// One line of a badge: wrapped, its row fitted to the text, the three cells merged and the
// text at the top. The row is fitted before the merge, while the cell still counts.
void badgeLine(wb::Worksheet &s, int row, int column, const QString &text)
{
    s.setText(row, column, text);
    const wb::CellRange line(row, column, row, column + 2);
    s.select(line);
    s.setWrapText(line);
    s.autoFitRows(line);
    s.merge(line);
    s.setVerticalAlignment(line, wb::VAlign::Top);
}

} // namespace

void Badges(const QVector<Participant> &participants, QProgressBar *bar)
{
    DocumentRun run(bar);
    GetExcel();
    wb::Workbook &book = gExcel->addWorkbook();
    book.setTitle(QStringLiteral("参展商胸卡"));
    wb::Worksheet &s = book.activeSheet();
    const int count = int(participants.size());
    run.showProgress(0, count + 2);
    const QHash<QString, QString> english = count > 0 ? englishNames() : QHash<QString, QString>();
    int row = 3;
    for (int i = 2; i < count + 2; ++i) {
        run.step(i);
        const Participant &p = participants[i - 2];
        int column = 1;
        if (i % 2 == 1) { // the right-hand badge of the band
            row -= 4;
            column = 4;
        }
        badgeLine(s, row, column, p.name);
        ++row;
        badgeLine(s, row, column, english.value(p.companyId));
        row += 3;
    }
    gExcel->setVisible(true);
    ReleaseExcel();
}

} // namespace documents
