#pragma once
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include "core/Lookups.h"
#include "ui/ReadParts.h"

class QAbstractItemView;
class QComboBox;
class QListWidget;
class QTableView;
class QTreeWidget;
class GridModel;

// List, grid and lookup fillers. Every query runs on the shared data connection; a value from
// the user reaches the SQL only through params (bound "?" placeholders).

// Each filler that reads takes an optional part of the window's ReadParts: marked read when
// the query ran (whatever the rows), not read with the failure when it did not. Whatever the
// part, the widget filled is marked too (see readstate): a failing query, or one given up after
// an earlier failure of the same action, leaves it empty and not read, for the part's key.
// A lookup (a statement without bound values) is read again by 刷新 and activation.

// A read that failed because the data is in use elsewhere or the server is gone, told as every
// list tells it (once per action); false, with nothing shown, for any other failure, which the
// caller tells in its own words.
bool tellBusyOrLost(const QSqlError &error);

// Code-and-name lists: item text = the query's second column (the name), item data
// (Qt::UserRole) = the first column (the code, the bound value). True when a row was added.
// A failing query shows the error box of place 122 (once per action for data held elsewhere
// or a lost server, as every fill below); the combo is left empty.
bool FillCombo(QComboBox *combo, const QString &sql, const QVariantList &params = {}, const ReadPart &part = {});
// The same from rows already read (a list the window also keeps for names, read once).
bool FillCombo(QComboBox *combo, const RecordSet &rs, const ReadPart &part = {});
// The fairs (code and name), the session's fair chosen, or its name shown when it is not among
// them. Read again, with the session's fair chosen again, by 刷新, activation and a command
// that reads first: a list read again never leaves the fair empty, which means every fair.
void FillFairCombo(QComboBox *combo);
// The same for a grid drop-down; fails quietly, leaving it empty and not read.
void FillDropDown(const QString &sql, QComboBox *dropDown, const QString &caption = {},
                  const QVariantList &params = {});
// The bound value (code) of a code-and-name combo's current item; empty when none, and in a box
// the user types into, when the text shown names no item (the item it names otherwise).
QString comboCode(const QComboBox *combo);
// Makes the item of this code current; false (and no current item) when absent.
bool setComboCode(QComboBox *combo, const QString &code);

// A combo whose drop-down is a small table of code and name under the captions "代码" and
// "名称", shown in `view` (made and styled by the caller; a plain headed list when none); the box
// shows the name and comboCode gives the code. FillCombo fills both columns of such a combo.
// The default list opens as wide as its two columns, the code in view.
void setCodeNameColumns(QComboBox *combo, QAbstractItemView *view = nullptr);
// A drop-down shown as a list under column headings (the model's header data): a caption over
// a one-column list, or code and name side by side.
QAbstractItemView *setHeadedComboList(QComboBox *combo);
// The heading over a plain combo's drop-down list.
void setComboListCaption(QComboBox *combo, const QString &caption);
// The rows (code, name) of such a combo, replacing any it had; nothing is current afterwards.
void fillCodeNameColumns(QComboBox *combo, const QVector<QPair<QString, QString>> &rows);

// Fills a plain combo once: when it has no items, adds each non-Null value of the column.
// Table and column are the program's own identifiers (refused otherwise).
void FillComboOnce(const QString &table, const QString &column, QComboBox *combo);
// A failing query is told; the list is left empty.
void FillListBox(QListWidget *list, const QString &sql, const QVariantList &params = {}, const ReadPart &part = {});
// A list view: text of column 0, further columns as sub-items ("√"/" " for Boolean columns);
// headers from the query's column names. False when no row, or on failure (told, view emptied).
bool FillListView(const QString &sql, QTreeWidget *view, bool clear, const QVariantList &params = {},
                  const ReadPart &part = {});
// An unbound grid: every value trimmed text, Null empty, 1900-01-01 empty beyond the first column.
// A failing query is told and leaves the grid empty.
bool FillGrid(const QString &sql, GridModel *grid, const QVariantList &params = {}, const ReadPart &part = {});
// Binds a grid to a disconnected snapshot of the query's rows; empty SQL leaves it unchanged.
// A failing query is told and leaves the grid empty. Returns whether the query ran.
bool BindGrid(QTableView *grid, const QString &sql, const QVariantList &params = {}, const ReadPart &part = {});
