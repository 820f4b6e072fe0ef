// The booth drawing: a hall's plan coloured by the payment state of its booked stands.
#include "activities/documents/BoothCommand.h"

#include "activities/Ledger.h"
#include "activities/documents/Documents.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Money.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "fairs/GeneratedTables.h"
#include "platform/Dialogs.h"
#include "platform/DrawingViewer.h"

#include <QFile>

using GeneratedTables::Kind;

namespace documents {

namespace {

void tell(const QString &text)
{
    msgBox(text, booth::messageTitle(), MsgIcon::None, MsgButtons::Ok);
}

// A refusal ends the viewer this program started and forgets the plan, so that the next run
// asks for one.
void endSession()
{
    drawingViewer().close();
    gDrawingFile.clear();
}

} // namespace

std::optional<std::vector<booth::BookedStand>> bookedStands(const QString &activityName)
{
    const QSqlDatabase db = dataConnection();
    const RecordSet types =
        RecordSet::query(db, QStringLiteral("SELECT ActiveClassName, ActiveClassID FROM ActiveClass ORDER BY ActiveClassID"));
    QString type;
    for (const auto &row : types.rows())
        if (row.value(0).toString() == activityName) {
            type = textOf(row.value(1));
            break;
        }
    if (type.isEmpty())
        return std::nullopt;
    std::vector<booth::BookedStand> stands;
    const QString detail = GeneratedTables::tableName(Kind::Detail, type);
    const QString resource = GeneratedTables::tableName(Kind::Resource, type);
    if (detail.isEmpty() || resource.isEmpty())
        return stands;
    const RecordSet field = RecordSet::query(
        db, QStringLiteral("SELECT FieldCode FROM Resource WHERE ActiveClassID = ? AND FieldName = ? ORDER BY FieldCode"),
        {type, QStringLiteral("展馆号")});
    const QString hall = field.ok() && !field.isEmpty() ? GeneratedTables::columnName(textOf(field.value(0, 0))) : QString();

    // Every line of the fair with what its stand needs, in one query.
    const RecordSet rs = RecordSet::query(
        db,
        QStringLiteral("SELECT a.ResourceID, b.ResourceID, ") + (hall.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("b.") + hall)
            + QStringLiteral(", c.CompanyName, (SELECT count(*) FROM receivedetail r WHERE r.CompanyActiveID = ca.CompanyActiveID), ")
            + Ledger::owedExpression(QStringLiteral("ca")) + QStringLiteral(" FROM ") + detail
            + QStringLiteral(" a LEFT JOIN ") + resource
            + QStringLiteral(" b ON b.ResourceID = a.ResourceID AND b.FairID = ? "
                             "LEFT JOIN Company c ON c.CompanyID = substr(a.ActiveDetailID, 1, 10) "
                             "LEFT JOIN companyactive ca ON ca.CompanyActiveID = substr(a.ActiveDetailID, 1, 16) "
                             "WHERE substr(a.ActiveDetailID, 11, 4) = ? ORDER BY a.ActiveDetailID"),
        {gFairID, gFairID});
    if (!rs.ok())
        return stands;
    stands.reserve(size_t(rs.count()));
    for (const auto &row : rs.rows()) {
        booth::BookedStand s;
        s.resourceId = row.value(0).toString();
        // A stand whose row or hall value cannot be read has no hall: it stays uncoloured.
        if (!hall.isEmpty() && !row.value(1).isNull() && !row.value(2).isNull())
            s.hall = row.value(2).toString();
        s.companyName = textOf(row.value(3));
        s.state = booth::paymentState(row.value(4).toInt(), Money::fromVariant(row.value(5)).isZero());
        stands.push_back(std::move(s));
    }
    return stands;
}

void BoothDrawingCommand()
{
    DrawingViewer &viewer = drawingViewer();
    // While the viewer this program started still shows its working copy, the drawing is
    // "still open": that copy is annotated afresh, without asking.
    const bool stillOpen = viewer.isRunning() && !viewer.file().isEmpty() && QFile::exists(viewer.file());
    if (stillOpen && gDrawingFile.isEmpty()) {
        WaitCursor wait;
        tell(booth::cannotOpenMessage(QString(), QStringLiteral("（没有选定展位布置图）")));
        endSession();
        return;
    }
    if (!stillOpen) {
        const QString chosen =
            dialogs().openFileName(QStringLiteral("打开展位布置图"), QString(), QStringLiteral("DXF(*.dxf)"));
        if (chosen.isEmpty())
            return;
        gDrawingFile = chosen;
    }
    WaitCursor wait;
    const QString source = stillOpen ? viewer.file() : gDrawingFile;
    dxf::Document drawing;
    QString reason;
    if (!drawing.load(source, &reason)) {
        tell(booth::cannotOpenMessage(source, reason));
        endSession();
        return;
    }
    const booth::Result result = booth::annotate(drawing, gFairName, bookedStands);
    if (result.outcome != booth::Outcome::Annotated) {
        tell(result.message);
        endSession();
        return;
    }
    const QString copy = booth::writeWorkingCopy(drawing, gDrawingFile, &reason);
    if (copy.isEmpty()) {
        tell(booth::cannotOpenMessage(gDrawingFile, reason));
        return;
    }
    // The viewer shows the new copy: the one started before is ended first.
    viewer.close();
    if (!viewer.open(copy, &reason)) {
        tell(booth::cannotOpenMessage(copy, reason));
        return;
    }
    tell(result.message);
}

} // namespace documents
