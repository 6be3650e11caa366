/*
 * Builds the three built-in demo accounts. Each has its own id and traffic figures but the same
 * password and node. seeded derives every secondary credential from a hash of the e-mail address,
 * so these values do not change from run to run. Only the password salt is random.
 */
#include "demoaccounts.h"

#include <QCryptographicHash>
#include <QUuid>

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// Stable per address, so a client that kept its node settings still matches after a restart.
Account seeded(int id, const QString &email, const QString &password, int nodeId)
{
    Account a;
    a.id = id;
    a.email = email;
    // The salt is random, so the stored digest differs on each run, yet the same password always
    // verifies.
    a.password = digestPassword(password);
    const QByteArray seed = QCryptographicHash::hash(("standin " + email).toUtf8(),
                                                     QCryptographicHash::Sha256);
    a.proxyPassword = QString::fromLatin1(
        seed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).left(16));
    // Version 5 UUIDs depend only on the namespace and the name, so one address always gets the
    // same UUID.
    a.uuid = QUuid::createUuidV5(QUuid("6f1c2a0e-8a43-4d53-9a57-6b3f0e2d7c11"), email)
                 .toString(QUuid::WithoutBraces);
    a.inviteCode = QString::fromLatin1(seed.toHex().left(6)).toUpper();
    // Takes hex characters 6 to 29 of the seed, the 24 after those used for the invite code.
    a.subscriptionKey = QString::fromLatin1(seed.toHex().mid(6, 24));
    a.nodeId = nodeId;
    a.lastLogin = 0;
    return a;
}

} // namespace

QList<Account> demoAccounts(const QString &email, const QString &password, int defaultNodeId)
{
    Account demo = seeded(1, email, password, defaultNodeId);
    demo.transferEnable = 100 * kGiB;
    // 2.65 GiB used, leaving the "97.35GB" the home screen shows.
    demo.upload = 644245094;
    demo.download = 2201170739;
    demo.expiresAt = QDateTime(QDate(2027, 6, 30), QTime(23, 59, 59));

    Account expired = seeded(2, QString::fromLatin1(kExpiredEmail), password, defaultNodeId);
    expired.transferEnable = 50 * kGiB;
    expired.upload = 3 * kGiB;
    // 37.5 GiB of 50 used, so traffic is left; only the date has run out.
    expired.download = 34 * kGiB + kGiB / 2;
    expired.expiresAt = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));

    Account disabled = seeded(3, QString::fromLatin1(kDisabledEmail), password, defaultNodeId);
    disabled.transferEnable = 50 * kGiB;
    disabled.expiresAt = QDateTime(QDate(2027, 6, 30), QTime(23, 59, 59));
    disabled.enabled = false;

    return {demo, expired, disabled};
}
