#include "core/Sql.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

QString SqlQuote(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString SqlQuoteIdentifier(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString SqlLikeEscape(const QString &value)
{
    QString out;
    out.reserve(value.size() + 4);
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

static void bindAll(QSqlQuery &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
}

namespace {
ColumnKind kindOfType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return ColumnKind::Flag;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ColumnKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnKind::Decimal;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ColumnKind::Date;
    default:
        return ColumnKind::Text;
    }
}
} // namespace

void RecordSet::setKind(int col, ColumnKind kind)
{
    if (col >= 0 && col < m_kinds.size())
        m_kinds[col] = kind;
}

RecordSet RecordSet::query(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    RecordSet rs;
    if (!db.isOpen()) {
        rs.m_error = QSqlError(QStringLiteral("没有打开的数据库连接"), QString(), QSqlError::ConnectionError);
        return rs;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            bindAll(q, params);
            ok = q.exec();
        }
    }
    if (!ok) {
        rs.m_error = q.lastError();
        return rs;
    }
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    rs.m_columns.reserve(n);
    rs.m_kinds.reserve(n);
    for (int i = 0; i < n; ++i) {
        rs.m_columns << rec.fieldName(i);
        rs.m_kinds << kindOfType(rec.field(i).metaType());
    }
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        rs.m_rows.append(std::move(row));
    }
    if (q.lastError().isValid()) {
        rs.m_error = q.lastError();
        rs.m_rows.clear();
        return rs;
    }
    rs.m_ok = true;
    return rs;
}

QString RecordSet::errorText() const
{
    return sqlErrorText(m_error);
}

int RecordSet::column(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RecordSet::value(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_columns.size())
        return {};
    return m_rows.at(row).at(col);
}

QString SqlResult::errorText() const
{
    return sqlErrorText(error);
}

SqlResult execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    SqlResult r;
    if (!db.isOpen()) {
        r.error = QSqlError(QStringLiteral("没有打开的数据库连接"), QString(), QSqlError::ConnectionError);
        return r;
    }
    QSqlQuery q(db);
    if (params.isEmpty()) {
        r.ok = q.exec(sql);
    } else {
        r.ok = q.prepare(sql);
        if (r.ok) {
            bindAll(q, params);
            r.ok = q.exec();
        }
    }
    if (!r.ok) {
        r.error = q.lastError();
        q.finish();
        return r;
    }
    // No lastInsertId() here: on PostgreSQL it runs "SELECT lastval()", which fails when no
    // sequence was used and so aborts the surrounding transaction.
    r.rowsAffected = q.numRowsAffected();
    q.finish();
    return r;
}

SqlTransaction::SqlTransaction(const QSqlDatabase &db) : m_db(db)
{
    m_open = m_db.transaction();
}

SqlTransaction::~SqlTransaction()
{
    if (m_open)
        m_db.rollback();
}

bool SqlTransaction::commit()
{
    m_open = false;
    return m_db.commit();
}

bool SqlTransaction::finish(const SqlResult &lastStep, QSqlError *error)
{
    if (lastStep && commit())
        return true;
    if (error)
        *error = lastStep ? m_db.lastError() : lastStep.error;
    m_db.rollback();
    m_open = false;
    return false;
}

bool flagValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed().toLower();
        if (s.isEmpty() || s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("no"))
            return false;
        if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok && d != 0;
    }
    }
}

QDate dateValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QVariant dateParam(const QSqlDatabase &db, const QDate &d)
{
    if (!d.isValid())
        return QVariant(db.driverName() == QLatin1String("QPSQL") ? QMetaType(QMetaType::QDate)
                                                                   : QMetaType(QMetaType::QString));
    if (db.driverName() == QLatin1String("QPSQL"))
        return d;
    return dateText(d);
}

QString sqlErrorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

QString sqlErrorNumber(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    return code.isEmpty() ? QStringLiteral("0") : code;
}
