#pragma once
#include <QByteArray>
#include <QString>

namespace velm {

// Login passwords are kept as salted PBKDF2-HMAC-SHA256 digests in the project variables named
// after the login ("admin", "user"):  "pbkdf2-sha256$<iterations>$<salt base64>$<digest base64>".
// A variable that is missing or holds anything else means the login has no password yet and
// cannot be used until one is set.

constexpr int kPasswordIterations = 120000;
// The iteration counts a stored form may carry: those the program writes. A project file is
// outside input, and a larger count read from it would make every login wait.
constexpr int kMinPasswordIterations = 1000;
constexpr int kMaxPasswordIterations = kPasswordIterations;

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// A new stored form with a fresh random salt; the count is kept within the accepted range.
QString HashPassword(const QString& clear, int iterations = kPasswordIterations);
// Whether `stored` is a well-formed stored form.
bool IsPasswordHash(const QString& stored);
// Whether `clear` matches `stored` (false for a malformed stored form).
bool VerifyPassword(const QString& clear, const QString& stored);

// The project's side: the login names and their stored passwords.
bool IsLoginName(const QString& name);          // exactly "admin" or "user"
bool UserPasswordSet(const QString& name);      // the variable holds a stored form
bool CheckUserPassword(const QString& name, const QString& clear);
void WriteUserPassword(const QString& name, const QString& clear);

}  // namespace velm
