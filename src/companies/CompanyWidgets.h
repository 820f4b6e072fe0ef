#pragma once
#include "core/Sql.h"
#include "ui/CodeNameDelegate.h"

#include <QString>
#include <QVector>

class QComboBox;
class TreeCombo;
class QWidget;

// A tree picker laid out like a text box: it lies over `slot` (a widget of a layout), covers
// only its name box while the tree is closed (so it hides no control beneath it) and grows
// downwards, on top, while it is open. The picker must be a child of one of slot's ancestors.
void placeTreeComboOver(TreeCombo *combo, QWidget *slot, int openHeight);

// Gives an editable combo a code-and-name model and the settings a long list needs.
CodeNameList *setLongListModel(QComboBox *combo);

// Enter in such a combo of companies: refills it with the companies that meet `nameCondition`
// (an empty one: every company), in code order. A single match becomes current; otherwise the
// list drops down under the text as typed.
void filterCompanyCombo(QComboBox *combo, CodeNameList *companies, const SqlStatement &nameCondition);
