#pragma once
#include <QByteArray>
#include <QPixmap>
#include <QSqlError>
#include <QString>
#include <QVariant>

// Pictures kept in a binary column of one row, byte for byte as the file on disk (no header,
// length or name). The row is named by its table, key column and key value; the names are the
// program's own identifiers and the key is bound. Bytes move between program and database in
// pieces of 32000 bytes at most, never the whole picture in one statement.
struct BlobRow
{
    QString table;      // e.g. "FairInfo"
    QString keyColumn;  // e.g. "FairID"
    QVariant key;
    QString blobColumn; // e.g. "FairMark"
};

// Stores the whole file in the column (an empty file leaves it empty). Any failure - the file
// cannot be read, no such row, the update refused - shows the error box of place 094 and
// leaves the stored picture as it was.
bool SaveFileToBlob(const BlobRow &row, const QString &path);
// Stores bytes; false on failure (no message).
bool storeBlob(const BlobRow &row, const QByteArray &bytes, QString *error = nullptr);
// The stored bytes; empty when the row is missing, the column Null, or the query fails.
// *error: the failure of a read that failed (none for a row that is not there).
QByteArray loadBlob(const BlobRow &row, bool *ok = nullptr, QSqlError *error = nullptr);
// Writes the stored bytes to a file, replacing it (an empty file when nothing is stored).
bool SaveBlobToFile(const BlobRow &row, const QString &path);
// A picture straight from stored bytes; a null pixmap when they are not a readable picture.
QPixmap pictureFromBytes(const QByteArray &bytes);
