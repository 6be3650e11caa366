#pragma once
// The GUI settings record, persisted as ".config.json" (keys in this order).

#include "app/base/result.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace vorta {

struct GuiConfig {
    QString selected = QStringLiteral("example.yaml");
    qint64 updateInterval = 86400;
    bool updateSubsAtStart = false;
    bool setSystemProxy = false;
    bool startAtLogin = false;
    bool breakConnections = false;
    QString language = QStringLiteral("zh_CN");
    qint64 servicePort = 9899;
    QString dnsPort = QStringLiteral(":1053");

    nlohmann::ordered_json toJson() const;
    // Keys of the wrong type keep their value from `defaults`; unknown keys are ignored.
    static GuiConfig fromJson(const nlohmann::ordered_json &object, const GuiConfig &defaults);

    bool operator==(const GuiConfig &) const = default;
};

}  // namespace vorta
