#include "core/Pictures.h"
#include "core/Connection.h"
#include "core/ErrorBox.h"
#include "core/Lists.h"
#include "core/Sql.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool validRow(const BlobRow &row)
{
    return isPlainIdentifier(row.table) && isPlainIdentifier(row.keyColumn) && isPlainIdentifier(row.blobColumn);
}

} // namespace

bool storeBlob(const BlobRow &row, const QByteArray &bytes, QString *error)
{
    if (!validRow(row)) {
        if (error)
            *error = QStringLiteral("无效的表名或列名");
        return false;
    }
    // A non-null empty array, so that an empty file stores an empty value rather than Null.
    QByteArray value = bytes;
    if (value.isNull())
        value = QByteArray("", 0);
    const SqlResult r = execSql(dataConnection(),
                                QStringLiteral("UPDATE ") + row.table + QStringLiteral(" SET ") + row.blobColumn
                                    + QStringLiteral(" = ? WHERE ") + row.keyColumn + QStringLiteral(" = ?"),
                                {QVariant(value), row.key});
    if (!r.ok) {
        if (error)
            *error = r.errorText();
        return false;
    }
    if (r.rowsAffected == 0) {
        if (error)
            *error = QStringLiteral("找不到要保存图片的记录");
        return false;
    }
    return true;
}

bool SaveFileToBlob(const BlobRow &row, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        showErrorBox(QString::number(int(f.error())), QStringLiteral("094"), f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        showErrorBox(QString::number(int(f.error())), QStringLiteral("094"), f.errorString());
        return false;
    }
    QString error;
    if (!storeBlob(row, bytes, &error)) {
        showErrorBox(QStringLiteral("0"), QStringLiteral("094"), error);
        return false;
    }
    return true;
}

QByteArray loadBlob(const BlobRow &row, bool *ok)
{
    if (ok)
        *ok = false;
    if (!validRow(row))
        return {};
    const RecordSet rs = RecordSet::query(dataConnection(),
                                          QStringLiteral("SELECT ") + row.blobColumn + QStringLiteral(" FROM ")
                                              + row.table + QStringLiteral(" WHERE ") + row.keyColumn
                                              + QStringLiteral(" = ?"),
                                          {row.key});
    if (!rs.ok())
        return {};
    if (ok)
        *ok = true;
    if (rs.isEmpty())
        return {};
    return rs.value(0, 0).toByteArray();
}

bool SaveBlobToFile(const BlobRow &row, const QString &path)
{
    const QByteArray bytes = loadBlob(row);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

QPixmap pictureFromBytes(const QByteArray &bytes)
{
    QPixmap pix;
    if (!bytes.isEmpty())
        pix.loadFromData(bytes);
    return pix;
}
