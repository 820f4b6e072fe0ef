// Times the label documents without a database: every visitor's invitation label and badge for
// 20,000 visits, filled on the default template (or an empty sheet) and written to a file.
#include "Bench.h"

#include "core/workbook/LabelSheet.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxWriter.h"
#include "invitations/AddressLabels.h"
#include "visitors/Badges.h"
#include "visitors/VisitorLabels.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void benchLabels(const char *engine)
{
    // No database is used, so the work runs once, on the SQLite pass.
    if (QByteArray(engine) != "sqlite") // no database: once is enough
        return;
    constexpr int kVisits = 20000;
    QVector<VisitorLabel> labels;
    QVector<Badge> badges;
    QVector<AddressLabel> envelopes;
    // Each visit's company, address and name carry its number, so no two labels hold the same
    // text.
    for (int i = 0; i < kVisits; ++i) {
        const QString company = QStringLiteral("某某进出口贸易有限责任公司第%1分公司").arg(i);
        const QString address = QStringLiteral("内蒙古自治区呼和浩特市新城区中山东路%1号").arg(i);
        labels.append({QStringLiteral("010020"), address, company, QStringLiteral("张三%1").arg(i)});
        badges.append({QStringLiteral("张三%1").arg(i), QStringLiteral("Zhang San"), company, QStringLiteral("Trading Co")});
        envelopes.append({QStringLiteral("010020"), address, company, QStringLiteral("李四")});
    }
    wb::Workbook templ;
    QString error;
    // Without the visitor-label template the bench reports it as not run rather than timing an
    // empty fill.
    if (!wb::readXlsx(wb::labelTemplatePath(QStringLiteral("PersonalInvite.xlsx")), templ, &error)) {
        benchNotRun(engine, QStringLiteral("no label template (%1)").arg(error));
        return;
    }
    wb::Workbook invite;
    wb::readXlsx(wb::labelTemplatePath(QStringLiteral("Invite.xlsx")), invite, &error);
    QTemporaryDir dir;
    // Times the fill and the write separately. The copy of the starting workbook happens inside
    // the fill's span, so a large template's copy counts as fill time.
    auto time = [&](const char *what, const std::function<void(wb::Workbook &)> &fill, const wb::Workbook &from) {
        QElapsedTimer t;
        t.start();
        wb::Workbook book = from;
        fill(book);
        const double fillMs = t.nsecsElapsed() / 1e6;
        t.restart();
        // Files are written under the temporary directory, which is removed when it goes out of
        // scope at the end of the function.
        wb::writeXlsx(book, dir.filePath(QString::fromLatin1(what) + QStringLiteral(".xlsx")));
        // Names each figure, for example "badges, 20,000: fill" and "badges, 20,000: write".
        const QByteArray name = QByteArray(what) + ", 20,000";
        benchInfo(name + ": fill", engine, fillMs);
        benchInfo(name + ": write", engine, t.nsecsElapsed() / 1e6);
    };
    time("visitor labels", [&](wb::Workbook &b) {
        // The invitation date and the company kind are fixed, so the visitor-label figures are
        // comparable between runs.
        writeVisitorLabels(b.activeSheet(), labels, QDate(2001, 3, 5), VisitorLabelKind::CurrentCompany);
    }, templ);
    // Badges use no template and start from an empty workbook.
    time("badges", [&](wb::Workbook &b) { writeBadges(b.activeSheet(), badges); }, wb::Workbook());
    // Address labels fill a copy of the Invite.xlsx workbook read above.
    time("address labels", [&](wb::Workbook &b) { writeAddressLabels(b.activeSheet(), envelopes); }, invite);
}

} // namespace

FAIRDEX_BENCH("labels", benchLabels);
