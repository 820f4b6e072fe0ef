#pragma once
#include "ui/RecordWrite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class QLineEdit;
class RecordBinding;

// A row that a record hangs under (its fair, company, person, participant, receipt, ...):
// the table and its key columns with the values the record refers to. Table and columns are
// the program's own names, never a user's text.
struct ParentRow
{
    QString table;
    QStringList columns;
    QVariantList values;
};

// The write step of a child record: locks the parents' tables together with the step's own
// `tables` in one call (so every step takes its locks in the same order), then requires each
// parent row under that lock. False when a parent is gone (the step is stale: nothing is
// written and the user is told to refresh when the step finishes) or the step failed.
bool requireParents(RecordWrite &w, const QList<ParentRow> &parents, const QStringList &tables);

// The bound record's INSERT (adding) or UPDATE of the grid's current row, in one write step
// that first requires each parent row under its lock. True when stored; otherwise the user has
// been told why (a parent gone: the stale-record text) and nothing was written.
// A new record whose key the program proposes (keyBox, the bound box of its code, with the
// code's width in digits) is stored under the key proposed again under the step's lock, and
// keyBox then shows it. `checks` are the caller's own tests of what the save relies on besides
// the key (a name no other record carries), run under the step's lock before the write: a
// refusal there stores nothing and is told in the caller's words.
bool writeBoundRecord(RecordBinding &binding, const QString &table, bool adding, const QList<ParentRow> &parents,
                      QLineEdit *keyBox = nullptr, int keyWidth = 0, const std::function<void(RecordWrite &)> &checks = {});
