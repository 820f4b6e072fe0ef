/*
 * Creates a new PostgreSQL database for an account set and fills it, and provides the server-side
 * helpers that list and drop databases. CreateSqlDatabase works in a fixed order: it issues CREATE
 * DATABASE from the server's maintenance database, then runs a script split at "GO" markers in one
 * transaction, then reads the names of the tables that receive initial rows from the configuration
 * connection's SysTable, then copies those tables' rows from a SQLite template in the program's
 * home in a second transaction. During the script, a libpq notice receiver (ServerWarnings) turns
 * any server warning into a failure. Each step opens its own uniquely named connection and drops
 * it before the next step. Any failure after the database exists tries to drop that database
 * again.
 */
#include "core/DbCreate.h"
#include "core/BaseMdl.h"
#include "core/Connection.h"
#include "core/Sql.h"
#include "platform/Dialogs.h"
#include "platform/Home.h"
#include "platform/ServerLogin.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <dlfcn.h>

// ---------------------------------------------------------------------------------------
// Warnings from the server. The Qt driver only logs what PostgreSQL sends besides errors;
// the creation must treat a warning as a failure, so for the length of the script a notice
// receiver of our own is put on the driver's libpq connection. libpq is already loaded by
// the driver plugin; it is looked up there rather than linked a second time.
namespace {

using PgNoticeReceiver = void (*)(void *arg, const void *result);
using PgSetNoticeReceiver = PgNoticeReceiver (*)(void *conn, PgNoticeReceiver proc, void *arg);
using PgResultErrorField = char *(*)(const void *result, int fieldcode);

// The two libpq entry points, found at run time; ok() is true only when both were found.
struct PgApi
{
    PgSetNoticeReceiver setNoticeReceiver = nullptr;
    PgResultErrorField resultErrorField = nullptr;
    bool ok() const { return setNoticeReceiver && resultErrorField; }
};

// Looks only in the libpq the driver plugin already loaded, because RTLD_NOLOAD never loads a
// library. While either symbol is missing, each call tries again.
const PgApi &pgApi()
{
    static PgApi api;
    if (!api.ok()) {
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (lib) {
            api.setNoticeReceiver = reinterpret_cast<PgSetNoticeReceiver>(dlsym(lib, "PQsetNoticeReceiver"));
            api.resultErrorField = reinterpret_cast<PgResultErrorField>(dlsym(lib, "PQresultErrorField"));
        }
    }
    return api;
}

// For its lifetime, installs its own notice receiver on a libpq connection, and restores the
// previous receiver on detach or destruction. If the connection is not a libpq one, or libpq's
// functions were not found, the object stays idle and any() remains false.
class ServerWarnings
{
public:
    explicit ServerWarnings(const QSqlDatabase &db)
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        // Both accepted type names denote the libpq connection pointer that the PostgreSQL driver
        // exposes as its handle.
        if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0) || !pgApi().ok())
            return;
        // The variant holds the PGconn pointer itself; reading it as void* avoids needing libpq's
        // header.
        m_conn = *static_cast<void *const *>(handle.constData());
        if (m_conn)
            m_previous = pgApi().setNoticeReceiver(m_conn, &ServerWarnings::receive, this);
    }
    ~ServerWarnings() { detach(); }
    // Clearing m_conn makes any later call, such as the destructor's after an explicit detach, do
    // nothing.
    void detach()
    {
        if (m_conn && m_previous)
            pgApi().setNoticeReceiver(m_conn, m_previous, m_previousArg);
        m_conn = nullptr;
    }
    // Called before each batch, so that any() reports on that batch alone.
    void clear() { m_first.clear(); }
    bool any() const { return !m_first.isEmpty(); }
    QString first() const { return m_first; }

private:
    // libpq calls this with the instance as arg. Field 'V' is the untranslated severity and 'S'
    // the one in the server's language, so 'V' is preferred to keep the comparisons below valid.
    // Only the first warning since the last clear() is kept.
    static void receive(void *arg, const void *result)
    {
        auto *self = static_cast<ServerWarnings *>(arg);
        const char *severity = pgApi().resultErrorField(result, 'V');
        if (!severity)
            severity = pgApi().resultErrorField(result, 'S');
        const QByteArray level(severity ? severity : "");
        // NOTICE, INFO, LOG and DEBUG are chatter; WARNING and worse are failures.
        if (level == "NOTICE" || level == "INFO" || level == "LOG" || level.startsWith("DEBUG"))
            return;
        if (self->m_first.isEmpty()) {
            const char *message = pgApi().resultErrorField(result, 'M');
            self->m_first = QString::fromUtf8(message ? message : "");
            // A warning with no primary message is reported by its severity word.
            if (self->m_first.isEmpty())
                self->m_first = QString::fromUtf8(level);
        }
    }

    void *m_conn = nullptr;
    PgNoticeReceiver m_previous = nullptr;
    void *m_previousArg = nullptr;
    QString m_first;
};

// PostgreSQL's default database, used for work on the server as a whole: creating, listing and
// dropping databases.
const char *kServerMaintenanceDb = "postgres";

void plainMessage(const QString &text)
{
    dialogs().message(text);
}

// Used for failures while the initial rows are being filled in.
void copyFailure(const QString &description)
{
    dialogs().message(QStringLiteral("错误:") + description + QStringLiteral(",初始化数据失败!"),
                      QStringLiteral("错误"), MsgIcon::Warning);
}

// A piece of nothing but blanks and comments does nothing on the server; PostgreSQL rejects
// it as an empty query, so it is passed over rather than sent.
bool isBlankBatch(const QString &piece)
{
    static const QRegularExpression lineComment(QStringLiteral("--[^\\n]*"));
    static const QRegularExpression blockComment(QStringLiteral("/\\*.*?\\*/"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    QString rest = piece;
    rest.remove(blockComment);
    rest.remove(lineComment);
    return rest.trimmed().isEmpty();
}

// Table names taken from SysTable are pasted into SQL unquoted, so only letters, digits and
// underscores, not starting with a digit, are accepted.
bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// What a null template value becomes in the target: 0, empty text or false; Keep leaves the column
// out so its default applies.
enum class NullKind { Number, Text, Flag, Keep };

// The kind of a template column from its declared type, the way SQLite reads declared types.
NullKind nullKindOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT"))
        return NullKind::Flag;
    if (t.contains(QLatin1String("INT")))
        return NullKind::Number;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return NullKind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))
        || t.startsWith(QLatin1String("NUMERIC")) || t.startsWith(QLatin1String("DECIMAL")))
        return NullKind::Number;
    return NullKind::Keep;
}

// Fallback used when the template declares no type: the kind is judged from the target column's Qt
// type.
NullKind nullKindOf(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return NullKind::Flag;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float:
        return NullKind::Number;
    case QMetaType::QString:
        return NullKind::Text;
    default:
        return NullKind::Keep;
    }
}

bool isDateType(const QMetaType &type)
{
    return type.id() == QMetaType::QDate || type.id() == QMetaType::QDateTime || type.id() == QMetaType::QTime;
}

// A template value as the target column takes it.
QVariant valueFor(const QVariant &v, const QMetaType &target)
{
    // A Bool target takes flagValue and a Date target takes dateValue, where an unreadable date
    // becomes a null date. Byte and string targets are converted here; every other type passes
    // through unchanged for the driver to convert.
    switch (target.id()) {
    case QMetaType::Bool:
        return QVariant(flagValue(v));
    case QMetaType::QDate: {
        const QDate d = dateValue(v);
        return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
    }
    case QMetaType::QByteArray:
        return QVariant(v.toByteArray());
    case QMetaType::QString:
        return QVariant(v.toString());
    default:
        return v;
    }
}

QStringList declaredTypes(const QSqlDatabase &templ, const QString &table, const RecordSet &rows)
{
    QStringList types;
    const RecordSet info = RecordSet::query(templ, QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    for (int c = 0; c < rows.columnCount(); ++c) {
        QString type;
        if (info.ok()) {
            for (int r = 0; r < info.count(); ++r)
                if (info.text(r, QStringLiteral("name")).compare(rows.columnName(c), Qt::CaseInsensitive) == 0)
                    type = info.text(r, QStringLiteral("type"));
        }
        types << type;
    }
    return types;
}

} // namespace

// Case-sensitive split at every occurrence of the delimiter. For example, "A GO B GO" gives "A ",
// " B " and an empty last piece. An empty delimiter returns the whole text as one piece.
QStringList SplitString(const QString &text, const QString &delimiter)
{
    QStringList pieces;
    if (delimiter.isEmpty())
        return {text};
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        pieces << text.mid(from, at - from);
        // Searching resumes after the whole delimiter, so occurrences never overlap.
        from = at + delimiter.size();
    }
    pieces << text.mid(from);
    return pieces;
}

QString serverMaintenanceConnectString(const QString &serverName, const QString &user)
{
    return serverConnectString(serverName, user, gWorkstation, QLatin1String(kServerMaintenanceDb));
}

// For example, "db1:5433" passes, while "db1;x" or a string of only blanks fails.
bool isValidServerName(const QString &serverName)
{
    // ";" would end the SERVER part of the stored connection string and "=" start a part of
    // its own; anything else is the server's to accept or refuse.
    if (serverName.trimmed().isEmpty())
        return false;
    for (const QChar c : serverName)
        if (c == QLatin1Char(';') || c == QLatin1Char('=') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The list is cleared first, so a caller never keeps a stale list, even on failure. On entry *user
// is the login to try; on success it becomes the login the server accepted.
bool listServerDatabases(const QString &serverName, QStringList *names, QString *error, QString *user)
{
    names->clear();
    if (!isValidServerName(serverName)) {
        if (error)
            *error = QStringLiteral("无效的服务器名称");
        return false;
    }
    const QString conn = uniqueConnectionName(QStringLiteral("fxListDb"));
    QSqlError err;
    // A throwaway connection name, so the shared data connection is never touched.
    bool ok = openNamedConnection(conn, serverMaintenanceConnectString(serverName, user ? *user : QString()), &err);
    if (ok) {
        // The login the server took, which the password prompt may have changed.
        if (user)
            *user = QSqlDatabase::database(conn, false).userName();
        const RecordSet rs = RecordSet::query(QSqlDatabase::database(conn, false),
                                              QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate "
                                                             "ORDER BY datname"));
        ok = rs.ok();
        if (ok) {
            for (int r = 0; r < rs.count(); ++r)
                *names << rs.value(r, 0).toString();
        } else {
            err = rs.error();
        }
    }
    // Dropped on every path; *error receives text only on failure.
    dropConnection(conn);
    if (!ok && error)
        *error = sqlErrorText(err);
    return ok;
}

// PostgreSQL refuses to drop a database that still has sessions, so every connection to it must be
// gone first; otherwise the server's error goes to *error. The quoted identifier drops the name
// exactly as given.
bool dropServerDatabase(const QString &serverName, const QString &dbName, QString *error, const QString &user)
{
    const QString conn = uniqueConnectionName(QStringLiteral("fxDropDb"));
    QSqlError err;
    bool ok = openNamedConnection(conn, serverMaintenanceConnectString(serverName, user), &err);
    if (ok) {
        const SqlResult r = execSql(QSqlDatabase::database(conn, false),
                                    QStringLiteral("DROP DATABASE ") + SqlQuoteIdentifier(dbName));
        ok = r.ok;
        err = r.error;
    }
    dropConnection(conn);
    if (!ok && error)
        *error = sqlErrorText(err);
    return ok;
}

// For each table: read all template rows, learn the target's columns from an empty query, match
// columns by name ignoring case, then insert row by row with bound values. Template columns the
// target lacks are skipped, and target columns absent from the template get their defaults. Stops
// at the first failure with *error set, which must not be null; the caller's transaction undoes
// rows already inserted.
bool copyTemplateTables(const QSqlDatabase &templ, const QSqlDatabase &target, const QStringList &tables,
                        QString *error)
{
    for (const QString &table : tables) {
        if (!isPlainIdentifier(table)) {
            *error = QStringLiteral("无效的表名：") + table;
            return false;
        }
        const RecordSet rows = RecordSet::query(templ, QStringLiteral("SELECT * FROM ") + table);
        if (!rows.ok()) {
            *error = rows.errorText();
            return false;
        }
        QSqlRecord targetRecord;
        {
            QSqlQuery probe(target);
            // WHERE 1=0 returns no rows, but the record still gives the target's column names and
            // types.
            if (!probe.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"))) {
                *error = sqlErrorText(probe.lastError());
                return false;
            }
            targetRecord = probe.record();
            probe.finish();
        }
        const QStringList declared = declaredTypes(templ, table, rows);
        // Template column -> target column, or -1 when the target lacks it.
        QVector<int> targetColumn(rows.columnCount(), -1);
        // If several target columns match one name ignoring case, the last one wins.
        for (int c = 0; c < rows.columnCount(); ++c)
            for (int t = 0; t < targetRecord.count(); ++t)
                if (targetRecord.fieldName(t).compare(rows.columnName(c), Qt::CaseInsensitive) == 0)
                    targetColumn[c] = t;

        for (int r = 0; r < rows.count(); ++r) {
            QStringList names;
            QVariantList values;
            for (int c = 0; c < rows.columnCount(); ++c) {
                const int t = targetColumn.at(c);
                if (t < 0)
                    continue;
                const QSqlField field = targetRecord.field(t);
                const QMetaType type = field.metaType();
                QVariant v = rows.value(r, c);
                if (v.isNull()) {
                    // The template's declared type is preferred; the target column's type is the
                    // fallback.
                    const NullKind kind = declared.at(c).isEmpty() ? nullKindOf(type) : nullKindOf(declared.at(c));
                    // Dates are text in the template; the target's date column keeps its default.
                    if (kind == NullKind::Keep || isDateType(type))
                        continue;
                    // For example, a null in an INTEGER column becomes 0, in TEXT becomes "", and
                    // in BOOL becomes false.
                    v = kind == NullKind::Number ? QVariant(0)
                        : kind == NullKind::Text ? QVariant(QString(QLatin1String("")))
                                                 : QVariant(false);
                }
                v = valueFor(v, type);
                // No password leaves the template.
                if (field.name().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                    v = QVariant(type);
                names << field.name();
                values << v;
            }
            // A row that shares no column with the target inserts nothing.
            if (names.isEmpty())
                continue;
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            const SqlResult ins = execSql(target,
                                          QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
                                              + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                                              + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                          values);
            if (!ins) {
                *error = ins.errorText();
                return false;
            }
        }
    }
    return true;
}

// Returns false without a message for a bad server name or an empty database name. An empty user
// leaves the choice of login to the client library.
bool CreateSqlDatabase(const QString &serverName, const QString &dbName, const QString &scriptPath, const QString &user)
{
    if (!isValidServerName(serverName) || dbName.isEmpty())
        return false;
    const QString newConnectString
        = serverConnectString(serverName, user, gWorkstation, dbName);

    // 1-2. The database itself, from the maintenance database, outside any transaction.
    {
        // PostgreSQL does not run CREATE DATABASE inside a transaction block, so it runs alone on
        // a connection to the maintenance database.
        const QString master = uniqueConnectionName(QStringLiteral("fxCreateMaster"));
        if (!openNamedConnection(master, serverMaintenanceConnectString(serverName, user))) {
            dropConnection(master);
            return false;
        }
        const SqlResult r = execSql(QSqlDatabase::database(master, false),
                                    QStringLiteral("CREATE DATABASE ") + SqlQuoteIdentifier(dbName));
        dropConnection(master);
        if (!r) {
            plainMessage(QStringLiteral("错误：") + r.errorText());
            return false;
        }
    }
    // From here on, every failure tries to drop the new database so that its name is free again.
    auto dropNew = [&] { dropServerDatabase(serverName, dbName, nullptr, user); };

    // 3-4. The script.
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        plainMessage(QStringLiteral("错误：") + file.errorString());
        dropNew();
        return false;
    }
    // The whole file is read as UTF-8, and each piece between "GO" markers is one batch.
    const QStringList pieces = SplitString(QString::fromUtf8(file.readAll()), QStringLiteral("GO"));
    file.close();

    // 5-8. Every batch in one transaction; warnings count as failures.
    {
        const QString conn = uniqueConnectionName(QStringLiteral("fxCreateScript"));
        if (!openNamedConnection(conn, newConnectString)) {
            dropConnection(conn);
            dropNew();
            return false;
        }
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        QString failure;
        bool committed = false;
        QString commitError;
        {
            // Constructed before the transaction and detached before it ends, so only warnings
            // raised by the script's batches are counted.
            ServerWarnings warnings(db);
            SqlTransaction tx(db);
            if (!tx.isOpen())
                failure = sqlErrorText(tx.error());
            for (const QString &piece : pieces) {
                if (!failure.isEmpty())
                    break;
                // Empty pieces come from adjacent or trailing markers.
                if (piece.isEmpty() || isBlankBatch(piece))
                    continue;
                warnings.clear();
                const SqlResult r = execSql(db, piece);
                if (!r)
                    failure = r.errorText();
                else if (warnings.any())
                    failure = warnings.first();
            }
            warnings.detach();
            if (!failure.isEmpty()) {
                tx.rollback();
            } else {
                committed = tx.commit();
                // The commit error is captured even on success, but it is used only when committed
                // is false.
                commitError = sqlErrorText(tx.error());
            }
        }
        if (!failure.isEmpty()) {
            plainMessage(QStringLiteral("错误：") + failure);
            // The handle is released so removeDatabase finds no copy in use. The connection must
            // also be closed before dropNew, because PostgreSQL will not drop a database that has
            // sessions.
            db = QSqlDatabase();
            dropConnection(conn);
            dropNew();
            return false;
        }
        db = QSqlDatabase();
        dropConnection(conn);
        if (!committed) {
            plainMessage(QStringLiteral("错误：") + commitError);
            dropNew();
            return false;
        }
    }

    // 9. The tables that receive initial rows.
    QStringList tables;
    {
        // Names are trimmed so that surrounding blanks do not fail the identifier check in
        // copyTemplateTables.
        const RecordSet sys = RecordSet::query(configConnection(), QStringLiteral("SELECT * FROM SysTable"));
        if (!sys.ok()) {
            copyFailure(sys.errorText());
            dropNew();
            return false;
        }
        for (int r = 0; r < sys.count(); ++r)
            tables << sys.text(r, QStringLiteral("TableName")).trimmed();
    }

    // 10-13. The template's rows, in a second transaction.
    const QString copyName = uniqueConnectionName(QStringLiteral("fxCreateCopy"));
    const QString templName = uniqueConnectionName(QStringLiteral("fxCreateTemplate"));
    QString failure;
    QSqlError err;
    if (!openNamedConnection(copyName, newConnectString, &err)) {
        failure = sqlErrorText(err);
    } else if (!openExistingSqlite(templName, homeFile(QStringLiteral("Fairdex.dat")), &err)) {
        failure = sqlErrorText(err);
    }
    bool ok = failure.isEmpty();
    if (ok) {
        QSqlDatabase copy = QSqlDatabase::database(copyName, false);
        // One transaction covers every table, so either all initial rows land or none do.
        SqlTransaction tx(copy);
        if (!tx.isOpen()) {
            failure = sqlErrorText(tx.error());
            ok = false;
        } else if (!copyTemplateTables(QSqlDatabase::database(templName, false), copy, tables, &failure)) {
            tx.rollback();
            ok = false;
        } else if (!tx.commit()) {
            failure = sqlErrorText(tx.error());
            ok = false;
        }
    }
    // Both connections are dropped on every path before dropNew, which needs the copy connection
    // gone.
    dropConnection(templName);
    dropConnection(copyName);
    if (!ok) {
        copyFailure(failure);
        dropNew();
        return false;
    }
    return true;
}
