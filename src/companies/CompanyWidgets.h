#pragma once
#include "core/Sql.h"

#include <QAbstractListModel>
#include <QString>
#include <QVector>

class QComboBox;
class QWidget;

// Code-and-name rows for a combo of many rows (every company): filled in one go, one
// uniform-height item each; the name is the text, the code the item data (Qt::UserRole).
class CodeNameListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    // Rows of the query on the shared connection (column 0 the code, 1 the name); false on failure.
    bool fill(const QString &sql, const QVariantList &params = {});
    // Two columns, the code and the name, under the headings "代码" and "名称".
    void showCodes() { m_showCodes = true; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool m_showCodes = false;
    QVector<QString> m_codes;
    QVector<QString> m_names;
};

// Gives an editable combo a code-and-name model and the settings a long list needs; with
// `showCodes` its list shows the code beside the name under headings.
CodeNameListModel *setLongListModel(QComboBox *combo, bool showCodes = false);

// Enter in such a combo of companies: refills it with the companies that meet `nameCondition`
// (an empty one: every company), in code order. A single match becomes current; otherwise the
// list drops down under the text as typed.
void filterCompanyCombo(QComboBox *combo, CodeNameListModel *companies, const SqlStatement &nameCondition);
