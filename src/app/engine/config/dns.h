#pragma once
// The "dns" section of a core configuration file.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace vorta {

struct DNS {
    bool enable = false;
    QString listen;
    bool ipv6 = false;
    QString enhancedMode;
    QStringList nameserver;
    QStringList proxyServerNameserver;
    // Kept as a list of pairs: the core reads the policies in the order they are written.
    std::vector<std::pair<QString, QStringList>> nameserverPolicy;

    nlohmann::ordered_json toJson() const;
};

}  // namespace vorta
