#pragma once
// The core's running settings as GET /configs reports them.

#include "app/base/result.h"

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace vorta {

struct ClashCoreConfig {
    Q_GADGET
    Q_PROPERTY(int port MEMBER port)
    Q_PROPERTY(int socksPort MEMBER socksPort)
    Q_PROPERTY(int redirPort MEMBER redirPort)
    Q_PROPERTY(int tproxyPort MEMBER tproxyPort)
    Q_PROPERTY(int mixedPort MEMBER mixedPort)
    Q_PROPERTY(bool allowLan MEMBER allowLan)
    Q_PROPERTY(QString bindAddress MEMBER bindAddress)
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QString logLevel MEMBER logLevel)
    Q_PROPERTY(bool ipv6 MEMBER ipv6)
public:
    int port = 0;
    int socksPort = 0;
    int redirPort = 0;
    int tproxyPort = 0;
    int mixedPort = 0;
    bool allowLan = false;
    QString bindAddress;
    QString mode = QStringLiteral("rule");
    QString logLevel;
    bool ipv6 = false;

    // Every key must be present with its type; other keys of the reply are ignored.
    static Result<ClashCoreConfig> fromJson(const nlohmann::json &object);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const ClashCoreConfig &) const = default;
};

}  // namespace vorta
