#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QVector>
#include <utility>

class RecordSet;

// The choices of a code->name column: codes with their names, in list order. One list serves
// every editor the delegate opens, so a list of 100,000 companies is built once.
class CodeNameList : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(QVector<std::pair<QString, QString>> items); // (code, name)
    int rowCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the name; Qt::UserRole: the code.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The row of a code, or -1.
    int rowOf(const QString &code) const { return m_rowOfCode.value(code, -1); }
    QString code(int row) const { return row >= 0 && row < m_items.size() ? m_items.at(row).first : QString(); }
    // The name of a code; empty when the code is not in the list.
    QString nameOf(const QString &code) const;

private:
    QVector<std::pair<QString, QString>> m_items;
    QHash<QString, int> m_rowOfCode;
};

// A pick-only editor for a column that stores a code and shows its name: a drop-down of the
// names (typing the first letters of a name picks it), which writes the chosen item's code to
// the model (EditRole). A cell shows the name of its code, or the code itself when the code is
// not in the list. Printing reads the model, not the delegate: give the grid's model the same
// code->name pairs where names must be printed.
class CodeNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CodeNameDelegate(QObject *parent = nullptr);

    void setItems(QVector<std::pair<QString, QString>> items);
    // The items from a record set's first two columns (code, name), in its order.
    void setItems(const RecordSet &rs);
    CodeNameList *list() const { return m_list; }
    QString nameOf(const QString &code) const { return m_list->nameOf(code); }

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    CodeNameList *m_list;
};
