#pragma once

#include "credentials.h"

#include <QDateTime>
#include <QString>

// One account of the service, as the service itself keeps it.
struct Account
{
    int id = 0;
    QString email;
    PasswordDigest password;
    QString proxyPassword;  // what trojan/shadowsocks nodes expect from this user
    QString uuid;           // what v2ray nodes expect from this user
    QString inviteCode;
    QString subscriptionKey;
    qint64 transferEnable = 0;  // bytes of the plan
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime expiresAt;
    bool enabled = true;
    qint64 lastLogin = 0;  // unix seconds
    int nodeId = 0;        // 0: the service's default node
    bool builtIn = false;

    bool isExpired(const QDateTime &now) const { return expiresAt.isValid() && expiresAt < now; }
};
