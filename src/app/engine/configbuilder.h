#pragma once
// Builds the two core configuration records: the start-up configuration (no proxies, everything
// direct) and the node configuration (one entry per usable node in a selector group "proxy").
// Pure functions: everything they need comes in through CoreFileSettings.

#include "app/engine/config/clashconfig.h"
#include "app/account/records/nodemode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vorta {

struct CoreFileSettings {
    qint64 mixedPort = 9788;
    qint64 apiPort = 9799;
    QString dnsListen = QStringLiteral(":1035");
    QString proxyMode = QStringLiteral("rule");  // "rule" or "global"
    QString routeMode = QStringLiteral("sys");   // "sys" or "tun"
    std::optional<QString> secret;
    // The mixed port and the DNS listener accept connections from other machines only when set;
    // otherwise they listen on loopback.
    bool allowLan = false;
};

struct BuiltConfig {
    ClashConfig config;
    // One line per node that was left out because the core would refuse it (and with it the
    // whole file).
    QStringList skipped;
};

class ConfigBuilder {
public:
    static ClashConfig initConfig(const CoreFileSettings &settings);
    static BuiltConfig proxyConfig(const QList<NodeMode> &nodes, const CoreFileSettings &settings);

    // The selector group of the node configuration, and the member it falls back to when no
    // node is usable (the core refuses a group without members).
    static constexpr const char *kProxyGroup = "proxy";
    static constexpr const char *kEmptyGroupMember = "DIRECT";
};

}  // namespace vorta
