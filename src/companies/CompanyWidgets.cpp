#include "companies/CompanyWidgets.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/GridModel.h"
#include "ui/Lists.h"

#include <QComboBox>
#include <QListView>

bool CodeNameListModel::fill(const QString &sql, const QVariantList &params)
{
    const RecordSet rs = RecordSet::query(dataConnection(), sql, params);
    if (!rs.ok())
        return false;
    beginResetModel();
    m_codes.clear();
    m_names.clear();
    m_codes.reserve(rs.count());
    m_names.reserve(rs.count());
    for (const auto &row : rs.rows()) {
        m_codes.append(GridModel::displayText(row.value(0)));
        m_names.append(GridModel::displayText(row.value(1)));
    }
    endResetModel();
    return true;
}

int CodeNameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_codes.size());
}

int CodeNameListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_showCodes ? 2 : 1);
}

QVariant CodeNameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_showCodes || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractListModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("代码") : QStringLiteral("名称");
}

QVariant CodeNameListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_codes.size())
        return {};
    const bool codeColumn = m_showCodes && index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return codeColumn ? m_codes.at(index.row()) : m_names.at(index.row());
    case Qt::UserRole: return m_codes.at(index.row());
    case Qt::ToolTipRole: return m_codes.at(index.row());
    default: return {};
    }
}

CodeNameListModel *setLongListModel(QComboBox *combo, bool showCodes)
{
    auto *model = new CodeNameListModel(combo);
    if (showCodes)
        model->showCodes();
    combo->setModel(model);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMaxVisibleItems(20);
    if (showCodes) {
        setHeadedComboList(combo);
        combo->setModelColumn(1);
    } else if (auto *view = qobject_cast<QListView *>(combo->view())) {
        view->setUniformItemSizes(true);
    }
    return model;
}

void filterCompanyCombo(QComboBox *combo, CodeNameListModel *companies, const SqlStatement &nameCondition)
{
    const QString text = combo->currentText();
    companies->fill(QStringLiteral("SELECT CompanyID, CompanyName FROM Company")
                        + (nameCondition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + nameCondition.sql)
                        + QStringLiteral(" ORDER BY CompanyID"),
                    nameCondition.params);
    if (companies->rowCount() == 1) {
        combo->setCurrentIndex(0);
        combo->hidePopup();
        return;
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    combo->showPopup();
}
