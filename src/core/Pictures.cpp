#include "core/Pictures.h"
#include "core/Connection.h"
#include "core/Dialect.h"
#include "core/ErrorBox.h"
#include "core/Lookups.h"
#include "core/Sql.h"
#include "core/WriteStep.h"

#include <QBuffer>
#include <QFile>
#include <functional>

namespace {

// Pictures move between file and column in pieces of this size, never in one piece: first the
// remainder (length modulo the size), then the full pieces.
constexpr int kChunk = 32000;

bool validRow(const BlobRow &row)
{
    return isPlainIdentifier(row.table) && isPlainIdentifier(row.keyColumn) && isPlainIdentifier(row.blobColumn);
}

QString keyWhere(const BlobRow &row)
{
    return QStringLiteral(" WHERE ") + row.keyColumn + QStringLiteral(" = ?");
}

// Writes `length` bytes from the device into the column, piece by piece, in one write step (the
// row's table locked, the session's operator read under the lock), so that a failure leaves
// the stored picture as it was and an operator deleted elsewhere stores nothing.
bool storeFromDevice(const BlobRow &row, QIODevice &in, qint64 length, QString *error)
{
    if (!validRow(row)) {
        if (error)
            *error = QStringLiteral("无效的表名或列名");
        return false;
    }
    QSqlDatabase db = dataConnection();
    // SQLite joins blobs as text; the cast gives the joined bytes back as a blob.
    const QString joined = SqlDialect(db).isSqlite()
        ? QStringLiteral("CAST(") + row.blobColumn + QStringLiteral(" || ? AS BLOB)")
        : row.blobColumn + QStringLiteral(" || ?");
    WriteStep step(db);
    QString why;
    const auto failedStep = [&] {
        step.finish();
        if (error)
            *error = why.isEmpty() ? sqlErrorText(step.failure()) : why;
        return false;
    };
    const auto fail = [&](const QString &text) {
        why = text;
        step.refuse();
        return failedStep();
    };
    if (!step.lock({row.table}))
        return failedStep();
    // The first piece replaces whatever the column held; a non-null empty value, so that an
    // empty file stores an empty value rather than Null.
    QByteArray piece = in.read(length % kChunk);
    if (piece.size() != length % kChunk)
        return fail(in.errorString());
    if (piece.isNull())
        piece = QByteArray("", 0);
    step.exec({QStringLiteral("UPDATE ") + row.table + QStringLiteral(" SET ") + row.blobColumn + QStringLiteral(" = ?")
                   + keyWhere(row),
               {QVariant(piece), row.key}},
              WriteStep::Keyed);
    if (step.outcome() == WriteStep::Outcome::Stale)
        return fail(QStringLiteral("找不到要保存图片的记录"));
    const QString append = QStringLiteral("UPDATE ") + row.table + QStringLiteral(" SET ") + row.blobColumn
        + QStringLiteral(" = ") + joined + keyWhere(row);
    for (qint64 i = 0; step.ok() && i < length / kChunk; ++i) {
        piece = in.read(kChunk);
        if (piece.size() != kChunk)
            return fail(in.errorString());
        step.exec({append, {QVariant(piece), row.key}});
    }
    if (step.finish() != WriteStep::Outcome::Done)
        return failedStep();
    return true;
}

// Reads the stored bytes piece by piece and hands each piece to the sink. False when the query
// fails; a missing row or a Null column gives no piece.
bool readPieces(const BlobRow &row, const std::function<void(const QByteArray &)> &sink, QSqlError *error = nullptr)
{
    if (!validRow(row))
        return false;
    const QSqlDatabase db = dataConnection();
    const RecordSet len = RecordSet::query(db, QStringLiteral("SELECT length(") + row.blobColumn
                                                   + QStringLiteral(") FROM ") + row.table + keyWhere(row),
                                           {row.key});
    if (!len.ok()) {
        if (error)
            *error = len.error();
        return false;
    }
    if (len.isEmpty() || len.value(0, 0).isNull())
        return true;
    const qint64 size = len.value(0, 0).toLongLong();
    const QString sql = QStringLiteral("SELECT substr(") + row.blobColumn + QStringLiteral(", ?, ?) FROM ") + row.table
        + keyWhere(row);
    qint64 pos = 1;
    auto take = [&](int n) {
        const RecordSet rs = RecordSet::query(db, sql, {QVariant(int(pos)), QVariant(n), row.key});
        if (!rs.ok() && error)
            *error = rs.error();
        if (!rs.ok() || rs.isEmpty())
            return false;
        sink(rs.value(0, 0).toByteArray());
        pos += n;
        return true;
    };
    if (size % kChunk > 0 && !take(int(size % kChunk)))
        return false;
    for (qint64 i = 0; i < size / kChunk; ++i)
        if (!take(kChunk))
            return false;
    return true;
}

} // namespace

bool storeBlob(const BlobRow &row, const QByteArray &bytes, QString *error)
{
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    return storeFromDevice(row, in, copy.size(), error);
}

bool SaveFileToBlob(const BlobRow &row, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        showErrorBox(QString::number(int(f.error())), QStringLiteral("094"), f.errorString());
        return false;
    }
    QString error;
    if (!storeFromDevice(row, f, f.size(), &error)) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("094"), error);
        return false;
    }
    return true;
}

QByteArray loadBlob(const BlobRow &row, bool *ok, QSqlError *error)
{
    QByteArray bytes;
    const bool read = readPieces(row, [&bytes](const QByteArray &piece) { bytes += piece; }, error);
    if (ok)
        *ok = read;
    return read ? bytes : QByteArray();
}

bool SaveBlobToFile(const BlobRow &row, const QString &path)
{
    // The old file goes first, so that whatever happens next no earlier picture is left in it.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool written = true;
    const bool read = readPieces(row, [&](const QByteArray &piece) {
        written = written && f.write(piece) == piece.size();
    });
    f.close();
    return read && written && f.error() == QFileDevice::NoError;
}

QPixmap pictureFromBytes(const QByteArray &bytes)
{
    QPixmap pix;
    if (!bytes.isEmpty())
        pix.loadFromData(bytes);
    return pix;
}
