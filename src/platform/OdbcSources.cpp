/*
 * Lists ODBC data-source names. It allocates an environment handle, walks SQLDataSources until the
 * call stops returning plain success, and frees the handle. On an error it reads the handle's
 * first diagnostic record.
 */
#include "platform/OdbcSources.h"

#include <sql.h>
#include <sqlext.h>

QStringList odbcDataSourceNames(bool *ok, QString *error)
{
    QStringList names;
    if (ok)
        *ok = false;
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocEnv(&env) == SQL_ERROR || env == SQL_NULL_HENV)
        return names;
    // ok turns true once the handle exists, even if the enumeration fails later.
    if (ok)
        *ok = true;
    SQLCHAR name[1024];
    SQLCHAR description[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    // Any return but plain success (no more data, a truncated name, an error) ends the list.
    SQLRETURN rc;
    while ((rc = SQLDataSources(env, SQL_FETCH_NEXT, name, SQLSMALLINT(sizeof name), &nameLength, description,
                                SQLSMALLINT(sizeof description), &descriptionLength))
           == SQL_SUCCESS) {
        // The length is clamped to the buffer, so a negative or over-long value never reads
        // outside it.
        const int length = qBound(0, int(nameLength), int(sizeof name) - 1);
        const QString entry = QString::fromUtf8(reinterpret_cast<const char *>(name), length);
        if (!entry.trimmed().isEmpty())
            names << entry;
    }
    // Running out of names ends the list without an error; only an error or an invalid handle
    // fills *error.
    if ((rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) && error) {
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT textLength = 0;
        if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, text, SQLSMALLINT(sizeof text),
                                        &textLength)))
            *error = QString::fromUtf8(reinterpret_cast<const char *>(text),
                                       qBound(0, int(textLength), int(sizeof text) - 1));
        else
            *error = QStringLiteral("SQLDataSources ") + QString::number(rc);
    }
    SQLFreeEnv(env);
    return names;
}
