/*
 * Keeps operator passwords as PBKDF2-SHA256 of the upper-cased text with a random 16-byte salt,
 * written as four '$'-separated fields. hashPassword builds that form, isPasswordHash recognises
 * it, and verifyPassword splits it again to re-derive with the stored salt and count. Values not
 * in that form are compared as plain text without regard to case. passwordColumnValue chooses
 * between a typed Null and the hash.
 */
#include "core/Password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QLatin1String kScheme("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    // Hashing and verifying both call this, so "abc" and "ABC" derive the same key; changing the
    // case rule or encoding makes every stored hash unmatchable.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUpper().toUtf8(), salt,
                                              iterations, kHashBytes);
}

// Compares without an early exit, so the time taken does not tell how much matched.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte difference is OR-ed into one value, which stays 0 only when all pairs are equal.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

QString hashPassword(const QString &plain, int iterations)
{
    if (plain.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = derive(plain, salt, iterations);
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool isPasswordHash(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Base64 never uses '$', so a well-formed value splits into exactly four fields.
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    return ok && iterations > 0 && !parts.at(2).isEmpty() && !parts.at(3).isEmpty();
}

bool verifyPassword(const QString &typed, const QVariant &stored)
{
    // A Null stored value becomes an empty string, so only an empty typed entry matches it.
    const QString s = stored.isNull() ? QString() : stored.toString();
    if (!isPasswordHash(s))
        return s.toUpper() == typed.toUpper();
    const QStringList parts = s.split(QLatin1Char('$'));
    // Not checked again: isPasswordHash has already proved it a positive number.
    const int iterations = parts.at(1).toInt();
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray want = QByteArray::fromBase64(parts.at(3).toLatin1());
    return sameBytes(derive(typed, salt, iterations), want);
}

QVariant passwordColumnValue(const QString &plain)
{
    // A Null value that still carries the string type, rather than an invalid variant.
    if (plain.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return hashPassword(plain);
}
