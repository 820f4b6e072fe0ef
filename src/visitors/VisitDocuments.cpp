#include "visitors/VisitDocuments.h"

#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "core/Sql.h"
#include "core/WaitCursor.h"
#include "platform/Dialogs.h"
#include "ui/EditableGrid.h"
#include "ui/GridModel.h"
#include "visitors/Badges.h"
#include "visitors/VisitorLabels.h"
#include "visitors/frmPersonal.h"

#include <QProgressBar>

namespace visitdocs {

namespace {

// The window's progress bar over so many steps, shown for the length of a click and repainted
// at once (no events are processed meanwhile).
class Progress
{
public:
    Progress(QProgressBar *bar, int steps) : m_bar(bar), m_every(qMax(1, steps / 100))
    {
        m_bar->setRange(0, qMax(1, steps));
        m_bar->setValue(0);
        m_bar->show();
        m_bar->repaint();
    }
    ~Progress()
    {
        m_bar->setValue(0);
        m_bar->hide();
    }
    wb::LabelProgress callback()
    {
        return [this](int done) {
            if (done % m_every == 0) {
                m_bar->setValue(done);
                m_bar->repaint();
            }
        };
    }

private:
    QProgressBar *m_bar;
    int m_every;
};

// The current company's lines.
struct Company
{
    QVariant name, engName, address, postCode;
};

bool readCompany(const QString &companyId, Company *c)
{
    const RecordSet rs = RecordSet::query(
        dataConnection(),
        QStringLiteral("SELECT CompanyName, EngName, Address, PostCode FROM Company WHERE CompanyID = ?"), {companyId});
    if (!rs.ok()) {
        showDbFailure(QString(), rs.error(), QStringLiteral("提示"));
        return false;
    }
    if (!rs.isEmpty())
        *c = {rs.value(0, 0), rs.value(0, 1), rs.value(0, 2), rs.value(0, 3)};
    return true;
}

// A visit of the visit list: the person as the list shows it, and the person's code.
struct Visitor
{
    QVariant shownName;
    QString peopleId;
};

Visitor visitorOf(const EditableGrid *grid, int row)
{
    const GridModel *m = grid->gridModel();
    const QString name = m->cellText(row, frmPersonal::ColPeople);
    return {name.isEmpty() ? QVariant() : QVariant(name), m->cell(row, frmPersonal::ColPeople).toString()};
}

// The visits the buttons of the current company and the current visit read. An edit still open
// in the list is stored first, as leaving its row would; when it is refused (its message shown)
// the click ends without a document.
bool visitors(frmPersonal &w, bool currentOnly, QVector<Visitor> *out)
{
    EditableGrid *grid = w.visitGrid();
    if (!grid->commit())
        return false;
    if (currentOnly) {
        const int row = grid->currentRow();
        if (row >= 0 && row < grid->gridModel()->rowCount())
            out->append(visitorOf(grid, row));
        return true;
    }
    for (int row = 0; row < grid->gridModel()->rowCount(); ++row)
        out->append(visitorOf(grid, row));
    return true;
}

// The walk over the list ends on its last row, as the user's own moves through it would.
void endOnLastRow(frmPersonal &w)
{
    EditableGrid *grid = w.visitGrid();
    const int last = grid->gridModel()->rowCount() - 1;
    if (last >= 0)
        grid->setCurrentIndex(grid->gridModel()->index(last, frmPersonal::ColPeople));
}

// A person's English name; empty without the person or the name.
QVariant engNameOf(const QString &peopleId)
{
    bool ok = true;
    const QVariant v = GetFieldValue(QStringLiteral("people"), QStringLiteral("PeopleID"), QStringLiteral("EngName"),
                                     peopleId, &ok);
    // The look-up gives 0 for a Null value and an empty text for no row.
    return ok && v.typeId() == QMetaType::QString && !v.toString().isEmpty() ? v : QVariant();
}

void companyOrVisitorBadges(frmPersonal &w, bool currentOnly)
{
    WaitCursor wait;
    QVector<Visitor> visits;
    if (!visitors(w, currentOnly, &visits))
        return;
    if (currentOnly && visits.isEmpty())
        return; // no current visit: nothing to make
    Company company;
    if (!readCompany(w.currentCompanyID(), &company))
        return;
    QVector<Badge> badges;
    for (const Visitor &v : std::as_const(visits))
        badges.append({v.shownName, engNameOf(v.peopleId), company.name, company.engName});
    if (currentOnly) {
        printBadges(badges);
        return;
    }
    {
        Progress progress(w.progressBar(), int(badges.size()));
        printBadges(badges, progress.callback());
    }
    endOnLastRow(w);
}

void companyOrVisitorLabels(frmPersonal &w, bool currentOnly)
{
    WaitCursor wait;
    QVector<Visitor> visits;
    if (!visitors(w, currentOnly, &visits))
        return;
    if (currentOnly && visits.isEmpty())
        return;
    Company company;
    if (!readCompany(w.currentCompanyID(), &company))
        return;
    QVector<VisitorLabel> labels;
    for (const Visitor &v : std::as_const(visits))
        labels.append({company.postCode, company.address, company.name, v.shownName});
    if (currentOnly) {
        printVisitorLabels(labels, gLoginDate, VisitorLabelKind::CurrentVisitor);
        return;
    }
    {
        Progress progress(w.progressBar(), int(labels.size()));
        printVisitorLabels(labels, gLoginDate, VisitorLabelKind::CurrentCompany, progress.callback());
    }
    endOnLastRow(w);
}

} // namespace

void allBadges(frmPersonal &w)
{
    WaitCursor wait;
    QVector<Badge> badges;
    QString error;
    if (!readAllBadges(&badges, &error)) {
        msgBox(error, QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    Progress progress(w.progressBar(), int(badges.size()));
    printBadges(badges, progress.callback());
}

void companyBadges(frmPersonal &w)
{
    companyOrVisitorBadges(w, false);
}

void visitorBadge(frmPersonal &w)
{
    companyOrVisitorBadges(w, true);
}

void visitorLabel(frmPersonal &w)
{
    companyOrVisitorLabels(w, true);
}

void companyLabels(frmPersonal &w)
{
    companyOrVisitorLabels(w, false);
}

void allLabels(frmPersonal &w)
{
    WaitCursor wait;
    QVector<VisitorLabel> labels;
    QString error;
    if (!readAllVisitorLabels(&labels, &error)) {
        msgBox(error, QStringLiteral("提示"), MsgIcon::Warning);
        return;
    }
    Progress progress(w.progressBar(), int(labels.size()));
    printVisitorLabels(labels, gLoginDate, VisitorLabelKind::AllVisitors, progress.callback());
}

} // namespace visitdocs
