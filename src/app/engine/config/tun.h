#pragma once
// The "tun" section of a core configuration file.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace vorta {

struct Tun {
    bool enable = false;
    QString stack;
    bool autoRoute = false;
    bool autoRedirect = false;
    bool autoDetectInterface = false;
    QStringList dnsHijack;

    nlohmann::ordered_json toJson() const;
};

}  // namespace vorta
