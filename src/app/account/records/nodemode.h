/*
 * Holds one node as the service reports it: 25 optional fields, whole numbers as qint64 and the
 * rest as text. jsonmapper fills or leaves empty each field independently of the others. The
 * defaulted == compares every field, so two nodes are equal only when all 25 match, empty ones
 * included.
 */
#pragma once
// One proxy server (a node) that the account may use. Every field is optional.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vorta {

struct NodeMode {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> host;
    std::optional<QString> group;
    std::optional<QString> type;
    std::optional<qint64> port;
    std::optional<QString> passwd;
    std::optional<QString> sni;
    std::optional<qint64> udp;
    std::optional<QString> ip;
    std::optional<qint64> onlineUsers;
    std::optional<QString> countryCode;
    std::optional<QString> uuid;
    std::optional<QString> method;
    std::optional<qint64> v2AlterId;
    std::optional<QString> v2Net;
    std::optional<QString> v2Type;
    std::optional<QString> v2Host;
    std::optional<QString> v2Path;
    std::optional<QString> v2Tls;
    std::optional<QString> v2Sni;
    std::optional<qint64> vless;
    std::optional<QString> leables;
    std::optional<qint64> trafficRate;
    std::optional<QString> vlessPulkey;

    bool operator==(const NodeMode &) const = default;
};

}  // namespace vorta
