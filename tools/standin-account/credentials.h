#pragma once

#include <QByteArray>
#include <QString>

// Passwords are kept only as salted PBKDF2 digests, access tokens only as
// SHA-256 digests: neither the memory image nor the state file holds them in the clear.
struct PasswordDigest
{
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

PasswordDigest digestPassword(const QString &password);
bool verifyPassword(const QString &password, const PasswordDigest &digest);

QString newAccessToken();
QByteArray accessTokenDigest(const QString &token);

QByteArray randomBytes(int count);
QString randomAlphanumeric(int length);
