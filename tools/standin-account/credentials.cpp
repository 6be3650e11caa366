/*
 * Hashes and checks passwords with salted PBKDF2-HMAC-SHA256, makes random access tokens, and
 * gives their SHA-256 hex digests. All randomness comes from the system generator. Stored tokens
 * are compared only by digest, so callers hash a presented token with accessTokenDigest before
 * comparing.
 */
#include "credentials.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

constexpr int kIterations = 10000;
constexpr int kHashBytes = 32;

// Checks every byte and ORs the differences together, so the time taken does not depend on where
// the first mismatch is. Only a difference in length returns early.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                              salt, iterations, kHashBytes);
}

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    auto *gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(gen->bounded(256));
    return out;
}

QString randomAlphanumeric(int length)
{
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    // Leaves out the terminating null, so bounded never picks it.
    constexpr int kSize = sizeof(kAlphabet) - 1;
    QString out;
    out.reserve(length);
    auto *gen = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(kAlphabet[gen->bounded(kSize)]));
    return out;
}

PasswordDigest digestPassword(const QString &password)
{
    PasswordDigest d;
    d.salt = randomBytes(16);
    d.iterations = kIterations;
    d.hash = derive(password, d.salt, d.iterations);
    return d;
}

bool verifyPassword(const QString &password, const PasswordDigest &digest)
{
    // A default PasswordDigest, with no salt and zero iterations, never verifies, whatever the
    // password.
    if (digest.iterations <= 0 || digest.salt.isEmpty() || digest.hash.isEmpty())
        return false;
    return sameBytes(derive(password, digest.salt, digest.iterations), digest.hash);
}

QString newAccessToken()
{
    // 32 random bytes become 64 hexadecimal characters.
    return QString::fromLatin1(randomBytes(32).toHex());
}

QByteArray accessTokenDigest(const QString &token)
{
    // The digest is kept as 64 lowercase hex characters, so the state file can store it as plain
    // text.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}
