/*
 * Write steps for records that hang under parent rows. requireParents takes the locks of every
 * table involved in one call and then checks that each parent row exists. writeBoundRecord wraps a
 * bound record's INSERT or UPDATE in such a step, proposes a new key and runs the caller's checks
 * under the same lock before executing.
 */
#include "ui/ParentRows.h"
#include "ui/FieldBinding.h"

#include <QLineEdit>

bool requireParents(RecordWrite &w, const QList<ParentRow> &parents, const QStringList &tables)
{
    // Parents' tables come first and then the step's own, each once whatever its case: parents
    // Fair and Company with tables {fair, Booth} lock Fair, Company, Booth.
    QStringList all;
    for (const ParentRow &p : parents)
        if (!all.contains(p.table, Qt::CaseInsensitive))
            all << p.table;
    for (const QString &t : tables)
        if (!all.contains(t, Qt::CaseInsensitive))
            all << t;
    if (!w.lock(all))
        return false;
    for (const ParentRow &p : parents) {
        QStringList conditions;
        for (const QString &c : p.columns)
            conditions << c + QStringLiteral(" = ?");
        const SqlStatement q{QStringLiteral("SELECT 1 FROM ") + p.table + QStringLiteral(" WHERE ")
                                 + conditions.join(QStringLiteral(" AND ")),
                             p.values};
        if (!w.requireParent(q, {}))
            return false;
    }
    return w.ok();
}

bool writeBoundRecord(RecordBinding &binding, const QString &table, bool adding, const QList<ParentRow> &parents,
                      QLineEdit *keyBox, int keyWidth, const std::function<void(RecordWrite &)> &checks)
{
    SqlStatement stmt = adding ? binding.MakeInsertSQL(table) : binding.MakeUpdateSQL(table);
    if (stmt.isEmpty())
        return false;
    RecordWrite w(RecordWrite::Kind::Save);
    requireParents(w, parents, {table});
    if (adding && keyBox) {
        // The bound box is named after its column ("txt" + column).
        const QString key = w.proposeKey(table, keyBox->objectName().mid(3), keyWidth);
        if (w.ok() && key != keyBox->text()) {
            keyBox->setText(key);
            // Rebuilt after the box shows the new key, so the INSERT carries that key.
            stmt = binding.MakeInsertSQL(table);
        }
    }
    if (checks && w.ok())
        checks(w);
    w.exec(stmt, adding ? RecordWrite::Any : RecordWrite::Keyed);
    return w.finish();
}
