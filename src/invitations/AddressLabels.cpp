/*
 * Builds the invitation address-label workbook from the companies chosen in temp3.
 * readAddressLabels reads each chosen company's post code, address, name and addressee into
 * AddressLabel values. printAddressLabels opens the Invite.xlsx template through the shared Excel
 * object and has writeAddressLabels fill its sheet, while writeLabel places each label within its
 * band. PrintInviteLabels runs these in order for the window: it shows a failed read in a message
 * box and drives the progress bar from the band callback.
 */
#include "invitations/AddressLabels.h"

#include "core/Connection.h"
#include "core/Session.h"
#include "core/QueryRecords.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "invitations/Addressee.h"
#include "platform/Dialogs.h"
#include "ui/ExcelOutput.h"

#include <QLabel>
#include <QProgressBar>

using wb::CellRange;
using wb::LabelSheet;

namespace {
// Fixed heights of a band's four rows: the address and the name take two lines each.
constexpr double kBandHeights[LabelSheet::kRowsPerLabel] = {18, 28, 28, 16};

// An even n is the left label of its band, so only it sets the band's four row heights; the odd
// right label shares those rows and leaves them as set.
void writeLabel(LabelSheet &page, int n, const AddressLabel &label)
{
    wb::Worksheet &sheet = page.sheet();
    const int row = LabelSheet::firstRow(n);
    const int x = page.firstColumn(n);
    if (n % 2 == 0) {
        for (int k = 0; k < LabelSheet::kRowsPerLabel; ++k)
            sheet.setRowHeight(row + k, kBandHeights[k]);
    }

    page.put(row, x, label.postCode);
    sheet.setHorizontalAlignment(CellRange(row, x + 1), wb::HAlign::Left);

    const QVariant lines[] = {label.address, label.companyName};
    for (int k = 1; k <= 2; ++k) {
        const CellRange line = page.line(n, k);
        page.put(line.firstRow, x, lines[k - 1]);
        sheet.merge(line);
        sheet.modifyFormat(line, [](wb::CellFormat &f) {
            f.wrap = true;
            f.vAlign = wb::VAlign::Top;
        });
    }

    const CellRange last = page.line(n, 3);
    page.put(last.firstRow, x, addresseeLine(label.addressee));
    sheet.merge(last);
    sheet.modifyFormat(last, [](wb::CellFormat &f) {
        f.hAlign = wb::HAlign::Right;
        f.vAlign = wb::VAlign::Top;
    });
}
} // namespace

QString addresseeLine(const QVariant &addressee)
{
    const QString name = addressee.isNull() ? QString() : addressee.toString();
    return (name.isEmpty() ? QStringLiteral("负责人") : name) + QStringLiteral("  收");
}

void writeAddressLabels(wb::Worksheet &sheet, const QVector<AddressLabel> &labels, const wb::LabelProgress &progress)
{
    // Pages are added for all n labels, but only the first kMaxLabels are written. Progress is
    // reported before each even label with its band, e.g. labels 0, 2 and 4 report bands 0, 1 and
    // 2.
    LabelSheet page(sheet, LabelSheet::Layout::Invite);
    const int n = int(labels.size());
    page.addPages(n);
    for (int label = 0; label < qMin(n, LabelSheet::kMaxLabels); ++label) {
        if (progress && label % 2 == 0)
            progress(label / 2);
        writeLabel(page, label, labels.at(label));
    }
}

bool printAddressLabels(const QVector<AddressLabel> &labels, const wb::LabelProgress &progress)
{
    // The Excel object is taken before gExcel is used, then made visible and released whether or
    // not the document was made.
    GetExcel();
    const wb::Workbook *doc = wb::makeTemplateDocument(
        *gExcel, wb::labelTemplatePath(QStringLiteral("Invite.xlsx")), QStringLiteral("邀请函标签"),
        LabelSheet::Layout::Invite, int(labels.size()),
        [&](wb::Worksheet &sheet) { writeAddressLabels(sheet, labels, progress); });
    gExcel->setVisible(true);
    ReleaseExcel();
    return doc != nullptr;
}

bool readAddressLabels(QVector<AddressLabel> *labels, QString *error)
{
    // The chosen companies are temp3's; a reopened connection's empty table chose none.
    if (selection::lost(dataConnection(), QStringLiteral("temp3"))) {
        *error = selection::lostText();
        return false;
    }
    // Each chosen company once, in code order, with the person its letter went to; a code no
    // longer in the register gives no label.
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT c.PostCode AS postcode, c.Address AS address, c.CompanyName AS companyname, "
                       "p.PeopleName AS addressee FROM (SELECT DISTINCT CompanyID FROM temp3) t "
                       "JOIN Company c ON c.CompanyID = t.CompanyID ")
            + addressee::joinSql(QStringLiteral("c.CompanyID"), QStringLiteral("p"))
            + QStringLiteral(" ORDER BY c.CompanyID"));
    // The 4 matches the four columns the query selects.
    return recordsOf<AddressLabel, 4>(rs, labels, error);
}

void PrintInviteLabels(QProgressBar *bar, QLabel *info)
{
    WaitCursor wait;
    QVector<AddressLabel> labels;
    QString error;
    if (!readAddressLabels(&labels, &error)) {
        // The hourglass is released before the message box appears.
        wait.release();
        msgBox(error, QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    info->setText(QStringLiteral("正在生成信签"));
    info->show();
    // The bar counts bands of two labels up to n / 2, kept in half bands so that an odd
    // number of labels gives its half band too.
    bar->setRange(0, int(labels.size()));
    bar->setValue(0);
    bar->show();
    // With 5 labels the range is 0 to 5, and bands 0, 1 and 2 set the bar to 0, 2 and 4.
    printAddressLabels(labels, [&](int band) {
        bar->setValue(2 * band);
        bar->repaint();
        info->repaint();
    });
    // The bar is reset and hidden whatever printAddressLabels returned.
    bar->setValue(0);
    bar->hide();
}
