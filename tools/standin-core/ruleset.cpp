// Rules: parsing with the core's checks, and matching for the connections this core carries.
#include "ruleset.h"

#include <map>
#include <sstream>

#include <QRegularExpression>

#include "configsections.h"
#include "geodata.h"
#include "yamlfields.h"

using namespace yamlfields;

namespace {

// Maps each accepted upper-case rule keyword to the name reported in connections, with IP-CIDR6
// sharing "IPCIDR" and FINAL sharing "Match". checkPayload accepts a rule type only if it is a key
// here, so adding an entry makes that type parse. The static map is built on the first call.
const std::map<std::string, std::string> &ruleNames()
{
    static const std::map<std::string, std::string> names{
        {"DOMAIN", "Domain"}, {"DOMAIN-SUFFIX", "DomainSuffix"}, {"DOMAIN-KEYWORD", "DomainKeyword"},
        {"DOMAIN-REGEX", "DomainRegex"}, {"DOMAIN-WILDCARD", "DomainWildcard"}, {"GEOSITE", "GeoSite"},
        {"GEOIP", "GeoIP"}, {"SRC-GEOIP", "SrcGeoIP"}, {"IP-ASN", "IPASN"}, {"SRC-IP-ASN", "SrcIPASN"},
        {"IP-CIDR", "IPCIDR"}, {"IP-CIDR6", "IPCIDR"}, {"SRC-IP-CIDR", "SrcIPCIDR"}, {"IP-SUFFIX", "IPSuffix"},
        {"SRC-IP-SUFFIX", "SrcIPSuffix"}, {"SRC-PORT", "SrcPort"}, {"DST-PORT", "DstPort"}, {"IN-PORT", "InPort"},
        {"IN-USER", "InUser"}, {"IN-NAME", "InName"}, {"IN-TYPE", "InType"}, {"PROCESS-NAME", "Process"},
        {"PROCESS-PATH", "ProcessPath"}, {"PROCESS-NAME-REGEX", "ProcessNameRegex"},
        {"PROCESS-PATH-REGEX", "ProcessPathRegex"}, {"NETWORK", "Network"}, {"UID", "Uid"}, {"DSCP", "DSCP"},
        {"MATCH", "Match"}, {"FINAL", "Match"}};
    return names;
}

// Strips spaces and tabs only, so "  DOMAIN \t" becomes "DOMAIN"; an empty or all-blank field
// becomes "".
std::string trim(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The ranges are a "/"-separated list of single ports or low-high pairs. For "80/443/8000-8080",
// port 8042 misses 80 and 443 and then falls inside 8000..8080. A part that stoi cannot read ends
// the scan with false, even if later parts would match.
bool portInRanges(int port, const std::string &ranges)
{
    std::stringstream stream(ranges);
    std::string part;
    while (std::getline(stream, part, '/')) {
        size_t dash = part.find('-');
        try {
            int low = std::stoi(part.substr(0, dash));
            int high = dash == std::string::npos ? low : std::stoi(part.substr(dash + 1));
            if (port >= low && port <= high)
                return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

// Only digits, '-' and '/' may appear. Each part needs a non-empty low and high of at most five
// digits, each at most 65535, with low not above high. So "8080-80" and "65536" are refused. The
// five-digit cap keeps every stoi call inside int range.
bool validPorts(const std::string &ranges)
{
    if (ranges.empty() || ranges.find_first_not_of("0123456789-/") != std::string::npos)
        return false;
    std::stringstream stream(ranges);
    std::string part;
    while (std::getline(stream, part, '/')) {
        size_t dash = part.find('-');
        std::string low = part.substr(0, dash);
        std::string high = dash == std::string::npos ? low : part.substr(dash + 1);
        if (low.empty() || high.empty() || low.size() > 5 || high.size() > 5 || std::stoi(low) > 65535 ||
            std::stoi(high) > 65535 || std::stoi(low) > std::stoi(high))
            return false;
    }
    return true;
}

// A null address, meaning only a domain is known, never matches. An unparseable CIDR yields prefix
// length -1 and also never matches.
bool inSubnet(const QHostAddress &address, const std::string &cidr)
{
    if (address.isNull())
        return false;
    auto subnet = QHostAddress::parseSubnet(QString::fromStdString(cidr));
    return subnet.second >= 0 && address.isInSubnet(subnet);
}

// There is no country database behind this core: only the private ranges are known.
bool isPrivate(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    // These are 10/8, 172.16/12 and 192.168/16, plus 100.64/10 and IPv6 unique-local fc00::/7.
    // Loopback and link-local are added by the return below.
    static const char *ranges[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "100.64.0.0/10", "fc00::/7"};
    for (const char *range : ranges)
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range))))
            return true;
    return address.isLoopback() || address.isLinkLocal();
}

// Unknown types throw; RULE-SET gets a "not found" text instead of "unsupported". Known types
// check their payload, and types not listed below, such as DOMAIN or PROCESS-NAME, take any
// payload. GEOIP with "lan" or "private" needs no database, while other countries and GEOSITE go
// through the geodata require calls.
void checkPayload(const RuleSpec &rule, bool geodataMode, const std::string &homeDir)
{
    const std::string &type = rule.type;
    if (!ruleNames().count(type)) {
        if (type == "RULE-SET")
            throw ConfigError("rule set [" + rule.payload + "] not found");
        throw ConfigError("unsupported rule type: " + type);
    }
    if (type == "IP-CIDR" || type == "IP-CIDR6" || type == "SRC-IP-CIDR") {
        if (QHostAddress::parseSubnet(QString::fromStdString(rule.payload)).second < 0)
            throw ConfigError("payloadRule error");
    } else if (type == "DST-PORT" || type == "SRC-PORT" || type == "IN-PORT") {
        if (!validPorts(rule.payload))
            throw ConfigError("payloadRule error");
    } else if (type == "NETWORK") {
        // The comparison ignores case, so "TCP" and "Udp" both pass.
        std::string network = toLower(rule.payload);
        if (network != "tcp" && network != "udp")
            throw ConfigError("payloadRule error");
    } else if (type == "DOMAIN-REGEX") {
        if (!QRegularExpression(QString::fromStdString(rule.payload)).isValid())
            throw ConfigError("payloadRule error");
    } else if (type == "GEOIP" || type == "SRC-GEOIP") {
        std::string country = toLower(rule.payload);
        if (country != "lan" && country != "private")
            geodata::requireGeoIp(homeDir, geodataMode, "");
    } else if (type == "GEOSITE") {
        geodata::requireGeoSite(homeDir, "");
    }
}

}  // namespace

// Each line is split on commas and trimmed. "DOMAIN-SUFFIX, example.com ,PROXY,no-resolve" gives
// type DOMAIN-SUFFIX, payload example.com, target PROXY and params [no-resolve]. Only MATCH and
// FINAL may have two fields. The target must be a known name, and errors carry the rule index and
// raw line. Rules are returned in file order.
std::vector<RuleSpec> parseRuleSection(const YAML::Node &node, const std::set<std::string> &knownTargets,
                                       bool geodataMode, const std::string &homeDir)
{
    std::vector<RuleSpec> rules;
    std::vector<std::string> lines = strictStringList(node);
    for (size_t index = 0; index < lines.size(); ++index) {
        const std::string &line = lines[index];
        std::vector<std::string> items;
        std::stringstream stream(line);
        std::string item;
        while (std::getline(stream, item, ','))
            items.push_back(trim(item));
        // getline drops a trailing empty field, so "MATCH," would yield one item. Pushing ""
        // restores it, and the line becomes type MATCH with target "".
        if (!line.empty() && line.back() == ',')
            items.push_back("");

        RuleSpec rule;
        rule.type = items.empty() ? "" : toUpper(items[0]);
        if (items.size() == 2) {
            rule.target = items[1];
        } else if (items.size() >= 3) {
            rule.payload = items[1];
            rule.target = items[2];
            rule.params.assign(items.begin() + 3, items.end());
        }
        std::string prefix = "rules[" + std::to_string(index) + "] [" + line + "] error: ";
        // "MATCH,DIRECT,extra" keeps DIRECT as target and discards the payload and params that the
        // generic split assigned.
        if (rule.type == "MATCH" || rule.type == "FINAL") {
            if (items.size() >= 3)
                rule.target = items[1], rule.payload.clear(), rule.params.clear();
        } else if (items.size() < 3) {
            throw ConfigError(prefix + "format invalid");
        }
        if (!knownTargets.count(rule.target))
            throw ConfigError(prefix + "proxy [" + rule.target + "] not found");
        // Payload errors are rethrown with the prefix, so they read "rules[3] [line] error:
        // payloadRule error".
        try {
            checkPayload(rule, geodataMode, homeDir);
        } catch (const ConfigError &e) {
            throw ConfigError(prefix + e.what());
        }
        rules.push_back(rule);
    }
    return rules;
}

namespace ruleset {

// A type missing from the table is returned unchanged.
std::string displayName(const std::string &upperType)
{
    auto it = ruleNames().find(upperType);
    return it == ruleNames().end() ? upperType : it->second;
}

// Host and payload are compared lower-cased, so domain rules ignore case. Rule types handled by no
// branch, such as process, user or DSCP rules, never match a connection.
bool matches(const RuleSpec &rule, const ConnectionMeta &meta)
{
    const std::string &type = rule.type;
    const std::string host = toLower(meta.host);
    const std::string payload = toLower(rule.payload);
    if (type == "MATCH" || type == "FINAL")
        return true;
    if (type == "DOMAIN")
        return !host.empty() && host == payload;
    // For payload "example.com", host "a.example.com" (13 chars) is compared from index 13-11-1 =
    // 1 against ".example.com" and matches. "xexample.com" compares from 0 and fails. The size
    // check keeps that index non-negative.
    if (type == "DOMAIN-SUFFIX")
        return !host.empty() && (host == payload || (host.size() > payload.size() &&
                                                     host.compare(host.size() - payload.size() - 1,
                                                                  std::string::npos, "." + payload) == 0));
    if (type == "DOMAIN-KEYWORD")
        return !host.empty() && host.find(payload) != std::string::npos;
    // The pattern is compiled on every call and matched against the lower-cased host.
    if (type == "DOMAIN-REGEX")
        return !host.empty() &&
               QRegularExpression(QString::fromStdString(rule.payload)).match(QString::fromStdString(host)).hasMatch();
    if (type == "IP-CIDR" || type == "IP-CIDR6")
        return inSubnet(meta.destinationIp, rule.payload);
    if (type == "SRC-IP-CIDR")
        return inSubnet(meta.sourceIp, rule.payload);
    // Only "lan" and "private" are recognised; any other country code never matches.
    if (type == "GEOIP")
        return (payload == "lan" || payload == "private") && isPrivate(meta.destinationIp);
    if (type == "SRC-GEOIP")
        return (payload == "lan" || payload == "private") && isPrivate(meta.sourceIp);
    if (type == "DST-PORT")
        return portInRanges(meta.destinationPort, rule.payload);
    if (type == "SRC-PORT")
        return portInRanges(meta.sourcePort, rule.payload);
    if (type == "IN-PORT")
        return portInRanges(meta.inboundPort, rule.payload);
    if (type == "NETWORK")
        return payload == "tcp";
    return false;
}

}  // namespace ruleset
