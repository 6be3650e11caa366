#pragma once
// The "sniffer" section of a core configuration file.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace vorta {

struct Sniffer {
    bool enable = false;
    // Protocol name to its options. The options stay a JSON map because their values mix types
    // (a port list may hold integers and "from-to" range texts side by side).
    std::vector<std::pair<QString, nlohmann::ordered_json>> sniff;
    QStringList skipDomain;

    nlohmann::ordered_json toJson() const;
};

}  // namespace vorta
