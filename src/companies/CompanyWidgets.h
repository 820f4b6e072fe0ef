#pragma once
#include "core/Sql.h"
#include "ui/CodeNameDelegate.h"

#include <QString>
#include <QVector>

class QComboBox;
class QWidget;

// Gives an editable combo a code-and-name model and the settings a long list needs; with
// `showCodes` its list shows the code beside the name under headings.
CodeNameList *setLongListModel(QComboBox *combo, bool showCodes = false);

// Enter in such a combo of companies: refills it with the companies that meet `nameCondition`
// (an empty one: every company), in code order. A single match becomes current; otherwise the
// list drops down under the text as typed.
void filterCompanyCombo(QComboBox *combo, CodeNameList *companies, const SqlStatement &nameCondition);
