#pragma once

class frmPersonal;

// The badge and invitation-label buttons of the visitor window. Each runs in one go with the
// hourglass pointer and the window's progress bar, and shows its document as a new workbook.
namespace visitdocs {

void allBadges(frmPersonal &w);      // every visit of every fair
void companyBadges(frmPersonal &w);  // the visits of the current company
void visitorBadge(frmPersonal &w);   // the current visit
void visitorLabel(frmPersonal &w);   // the current visit
void companyLabels(frmPersonal &w);  // the visits of the current company
void allLabels(frmPersonal &w);      // every visit of every fair

} // namespace visitdocs
