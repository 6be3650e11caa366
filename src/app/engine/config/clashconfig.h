#pragma once
// The in-memory model of one core configuration file. Fields are declared in the order their
// keys are written; the fixed ones hold their only value from the start.

#include "app/engine/config/dns.h"
#include "app/engine/config/proxygroup.h"
#include "app/engine/config/sniffer.h"
#include "app/engine/config/tun.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace vorta {

struct ClashConfig {
    QString logLevel = QStringLiteral("info");
    // Loopback only unless the user shares the proxy with the local network.
    bool allowLan = false;
    QString bindAddress = QStringLiteral("127.0.0.1");
    QString mode = QStringLiteral("rule");
    qint64 mixedPort = 0;
    QString externalController;
    // The controller secret; the core takes it only when the process starts, so every file one
    // core process loads must carry the same value.
    std::optional<QString> secret;
    bool unifiedDelay = false;
    bool geodataMode = true;
    bool tcpConcurrent = false;
    QString findProcessMode = QStringLiteral("strict");
    QString globalClientFingerprint = QStringLiteral("chrome");
    std::optional<std::vector<std::pair<QString, bool>>> profile;
    std::optional<Sniffer> sniffer;
    DNS dns;
    Tun tun;
    // Proxy entries as their ordered maps (BaseProxy::toJson).
    std::vector<nlohmann::ordered_json> proxies;
    std::optional<std::vector<ProxyGroup>> proxyGroups;
    QStringList rules;

    // The whole document as an ordered map; optional keys appear only when present.
    nlohmann::ordered_json toJson() const;
};

}  // namespace vorta
