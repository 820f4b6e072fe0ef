#pragma once
#include <functional>
#include <QAbstractListModel>
#include <QComboBox>
#include "ui/GridCellDelegate.h"
#include <memory>

class CodeNameLookup;

// Code-and-name rows for a drop-down: the choices of a code->name column (a view of the
// column's CodeNameLookup, no copy of it, so a list of 100,000 companies is built once and
// shared with the grid), or of a combo filled from a query.
class CodeNameList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CodeNameList(std::shared_ptr<const CodeNameLookup> lookup = nullptr, QObject *parent = nullptr);
    explicit CodeNameList(QObject *parent) : CodeNameList(nullptr, parent) {}
    // Shows another list.
    void setLookup(std::shared_ptr<const CodeNameLookup> lookup);
    // The rows of the query on the shared connection (column 0 the code, 1 the name); false,
    // with the rows left as they were, when the query fails.
    bool fill(const QString &sql, const QVariantList &params = {});
    // Two columns, the code and the name, under the headings "代码" and "名称" (a combo then
    // shows column 1).
    void showCodes();
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the name (the code in the code column); Qt::UserRole (and the tool tip): the code.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The row of a code, or -1.
    int rowOf(const QString &code) const;
    QString code(int row) const;

private:
    std::shared_ptr<const CodeNameLookup> m_lookup;
    bool m_showCodes = false;
};

// The editor of every pick-only cell: a closed drop-down whose typing picks the item the typed
// text names and never another. The keys typed make one text; the item whose code (Qt::UserRole
// when the list has one, else the text shown) or shown text is that text is chosen, and a list of
// names (completeNames) also takes the first name that begins with everything typed. When no
// item matches, none is chosen: the box shows the text as typed and unlistedText() gives it (a
// code cell takes it as typed, for the row's check to tell); an item kept from an earlier
// keystroke (a neighbour) is never taken. A pick from the list or with the arrow keys forgets
// the typed text.
class PickOnlyBox : public QComboBox
{
    Q_OBJECT
public:
    explicit PickOnlyBox(QWidget *parent = nullptr);
    void setCompleteNames(bool on) { m_completeNames = on; }
    // What was typed when it names no item of the list; empty when an item is chosen or
    // nothing was typed.
    QString unlistedText() const { return currentIndex() < 0 ? m_typed : QString(); }
    // Shows a value the list does not hold (a stored code), with no item chosen.
    void showUnlisted(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow();
    int rowNamed(const QString &text) const;

    QString m_typed;
    bool m_completeNames = false;
};

// A pick-only editor for a column of a GridModel that stores a code and shows its name: a
// drop-down of the names (typing a code, a name or the first letters of one picks it), which
// writes the chosen item's code to the model (EditRole); a typed text that names no item
// leaves the cell as it was. The choices are the model's code->name list of
// the column (GridModel::setCodeNames); the model also shows and prints the names.
class CodeNameDelegate : public GridCellDelegate
{
    Q_OBJECT
public:
    using GridCellDelegate::GridCellDelegate;

    // Work to do before each editor is made: a list that holds only the names shown until the
    // user first picks reads the whole choice there (the hook itself reads once).
    void setBeforeEdit(std::function<void()> hook) { m_beforeEdit = std::move(hook); }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    std::function<void()> m_beforeEdit;
};
