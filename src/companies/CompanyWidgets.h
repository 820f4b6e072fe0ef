#pragma once
#include "core/Sql.h"
#include "ui/CodeNameDelegate.h"

#include <QComboBox>
#include <QString>
#include <QVector>

class QWidget;

// Gives an editable combo a code-and-name model and the settings a long list needs; with
// `showCodes` its list shows the code beside the name under headings.
CodeNameList *setLongListModel(QComboBox *combo, bool showCodes = false);

// An editable combo of companies that costs nothing when its window opens, however many
// companies there are: the list is read when the user first drops it down (every company, under
// the hourglass), or narrowed to the names typed (filterCompanyCombo on Enter). comboCode gives
// the chosen company's code.
class CompanyCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit CompanyCombo(QWidget *parent = nullptr, bool showCodes = false);
    CodeNameList *companies() const { return m_companies; }
    // Fills the list with the companies meeting `nameCondition` (none: every company), in code
    // order, keeping the typed text; false, told, with the list as it was, when the read fails.
    bool narrow(const SqlStatement &nameCondition);
    // Empties the list: the next drop-down reads every company again.
    void forget();
    bool isRead() const { return m_read; }
    void showPopup() override;

private:
    CodeNameList *m_companies = nullptr;
    bool m_read = false;
};

// Enter in such a combo of companies: refills it with the companies that meet `nameCondition`
// (an empty one: every company), in code order. A single match becomes current; otherwise the
// list drops down under the text as typed.
void filterCompanyCombo(CompanyCombo *combo, const SqlStatement &nameCondition);
