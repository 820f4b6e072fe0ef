#pragma once
#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>

class CodeNameLookup;

// The choices of a code->name column for a drop-down: a view of the column's CodeNameLookup
// (no copy of it, so a list of 100,000 companies is built once and shared with the grid).
class CodeNameList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CodeNameList(std::shared_ptr<const CodeNameLookup> lookup, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the name; Qt::UserRole: the code.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The row of a code, or -1.
    int rowOf(const QString &code) const;
    QString code(int row) const;

private:
    std::shared_ptr<const CodeNameLookup> m_lookup;
};

// A pick-only editor for a column of a GridModel that stores a code and shows its name: a
// drop-down of the names (typing the first letters of a name picks it), which writes the
// chosen item's code to the model (EditRole). The choices are the model's code->name list of
// the column (GridModel::setCodeNames); the model also shows and prints the names.
class CodeNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
