#pragma once

#include <string>

#include <QHostAddress>

#include "coreconfig.h"

// What a rule can look at when a connection arrives.
struct ConnectionMeta
{
    std::string host;          // domain name, or "" when the client gave an IP address
    QHostAddress destinationIp;  // null when only a domain is known
    int destinationPort = 0;
    QHostAddress sourceIp;
    int sourcePort = 0;
    int inboundPort = 0;
};

namespace ruleset {

// The rule's type as the core reports it in a connection: "GeoIP", "Match", "DomainSuffix".
std::string displayName(const std::string &upperType);

bool matches(const RuleSpec &rule, const ConnectionMeta &meta);

}  // namespace ruleset
