#include "companies/CompanyWidgets.h"
#include "codes/TreeCombo.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "ui/GridModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>

void fitTreeComboToLine(TreeCombo *combo, int openHeight)
{
    const int lineHeight = combo->textBox()->height();
    combo->resize(combo->width(), lineHeight);
    QObject::connect(combo, &TreeCombo::OpenTree, combo, [combo, openHeight] {
        combo->resize(combo->width(), openHeight);
        combo->raise();
    });
    QObject::connect(combo, &TreeCombo::CloseTree, combo, [combo, lineHeight] {
        combo->resize(combo->width(), lineHeight);
    });
}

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

QVariant CodeNameListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_codes.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return m_names.at(index.row());
    case Qt::UserRole: return m_codes.at(index.row());
    case Qt::ToolTipRole: return m_codes.at(index.row());
    default: return {};
    }
}

CodeNameListModel *setLongListModel(QComboBox *combo)
{
    auto *model = new CodeNameListModel(combo);
    combo->setModel(model);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMaxVisibleItems(20);
    if (auto *view = qobject_cast<QListView *>(combo->view()))
        view->setUniformItemSizes(true);
    return model;
}
