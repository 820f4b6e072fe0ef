#pragma once
#include <QString>
#include <QVariant>

// Operator passwords are kept as a salted one-way hash of the upper-cased password, so that
// sign-in and the password change accept any letter case. Stored form, self-describing:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
inline constexpr int kPasswordIterations = 100000;

// The stored form of a password; an empty password is stored as Null (empty result).
QString hashPassword(const QString &plain, int iterations = kPasswordIterations);
// True when the text is in the stored hash form above.
bool isPasswordHash(const QString &stored);
// Does the typed password match the stored value? Null or empty stored means "no password"
// (only an empty entry matches); a stored value that is not a hash is an old plain password,
// compared without regard to letter case.
bool verifyPassword(const QString &typed, const QVariant &stored);
// The value to write into Operator.Password: Null for an empty password, else the hash.
QVariant passwordColumnValue(const QString &plain);
