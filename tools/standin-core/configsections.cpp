// The "tun", "dns" and "sniffer" sections: checked like the core checks them.
#include "configsections.h"

#include "geodata.h"
#include "yamlfields.h"

using namespace yamlfields;

namespace {

void checkNameserver(const std::string &entry, size_t index)
{
    std::string url = entry.find("://") == std::string::npos ? "udp://" + entry : entry;
    std::string scheme = url.substr(0, url.find("://"));
    std::string rest = url.substr(url.find("://") + 3);
    static const std::set<std::string> schemes{"udp", "tcp", "tls", "https", "quic", "dhcp", "system", "rcode"};
    if (!schemes.count(scheme))
        throw ConfigError("DNS NameServer[" + std::to_string(index) + "] unsupport scheme: " + scheme);
    if (rest.empty() && scheme != "system")
        throw ConfigError("DNS NameServer[" + std::to_string(index) + "] format error: missing address");
}

// The index in error messages is the position within this one list, so each list numbers its
// entries from 0.
void checkNameserverList(const YAML::Node &node)
{
    std::vector<std::string> list = strictStringList(node);
    for (size_t i = 0; i < list.size(); ++i)
        checkNameserver(list[i], i);
}

// A port list entry: "443", or a range "8080-8880"; several may be joined with "/".
bool validPortRange(const std::string &text)
{
    // Allowing at most five digits keeps stoi from overflowing: "65535" passes, while "65536" and
    // "" fail.
    auto validPort = [](const std::string &s) {
        if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        return std::stoi(s) <= 65535;
    };
    size_t start = 0;
    // Walks the slash-separated parts; each must be a single port or low-high with low not above
    // high. E.g. "80/8080-8880" passes; "9000-8000" fails, "80/" fails on its empty last part, and
    // "1-2-3" fails because its high part "2-3" is not all digits.
    while (true) {
        size_t slash = text.find('/', start);
        std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        size_t dash = part.find('-');
        if (dash == std::string::npos) {
            if (!validPort(part))
                return false;
        } else {
            std::string low = part.substr(0, dash), high = part.substr(dash + 1);
            if (!validPort(low) || !validPort(high) || std::stoi(low) > std::stoi(high))
                return false;
        }
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

void checkDomainList(const YAML::Node &node, const char *key)
{
    for (const auto &domain : strictStringList(node)) {
        // Rejects empty entries, a trailing dot, and a leading or trailing space; nothing else
        // about the domain is checked.
        bool bad = domain.empty() || domain.back() == '.' || domain.front() == ' ' || domain.back() == ' ';
        if (bad)
            throw ConfigError(std::string("error in ") + key + ": invalid domain: \"" + domain + "\"");
    }
}

}  // namespace

TunSettings parseTunSection(const YAML::Node &node)
{
    TunSettings tun;
    // Once requireMap has accepted the node, anything that is not a map yields the TunSettings
    // defaults unchanged.
    requireMap(node, "config.RawTun");
    if (!isMap(node))
        return tun;
    if (!isNull(node["enable"])) tun.enable = strictBool(node["enable"]);
    if (node["device"].IsDefined()) tun.device = strictString(node["device"]);
    if (!isNull(node["stack"])) {
        // Matching ignores case, but the stored value uses the reported spelling, e.g. "GVISOR"
        // becomes "gVisor". A non-scalar stack falls through to the error with an empty name.
        std::string stack = isScalar(node["stack"]) ? toLower(node["stack"].Scalar()) : "";
        if (stack == "gvisor") tun.stack = "gVisor";
        else if (stack == "system") tun.stack = "System";
        else if (stack == "mixed") tun.stack = "Mixed";
        else throw ConfigError("invalid tun stack: " + (isScalar(node["stack"]) ? node["stack"].Scalar() : ""));
    }
    if (node["dns-hijack"].IsDefined()) tun.dnsHijack = strictStringList(node["dns-hijack"]);
    if (!isNull(node["auto-route"])) tun.autoRoute = strictBool(node["auto-route"]);
    if (!isNull(node["auto-redirect"])) tun.autoRedirect = strictBool(node["auto-redirect"]);
    if (!isNull(node["auto-detect-interface"])) tun.autoDetectInterface = strictBool(node["auto-detect-interface"]);
    if (!isNull(node["file-descriptor"])) tun.fileDescriptor = strictInt(node["file-descriptor"]);
    // These keys are only type-checked so that a bad value fails the load; their values are not
    // kept.
    for (const char *key : {"mtu", "udp-timeout"})
        if (!isNull(node[key])) strictInt(node[key]);
    for (const char *key : {"strict-route", "endpoint-independent-nat"})
        if (!isNull(node[key])) strictBool(node[key]);
    return tun;
}

void checkDnsSection(const YAML::Node &node, const std::string &homeDir)
{
    requireMap(node, "config.RawDNS");
    if (!isMap(node))
        return;
    // Enable is read first, but the empty-nameserver rule is checked last, so format errors in any
    // other key are reported before it.
    bool enable = !isNull(node["enable"]) && strictBool(node["enable"]);
    for (const char *key : {"ipv6", "use-hosts", "use-system-hosts", "prefer-h3", "respect-rules"})
        if (!isNull(node[key])) strictBool(node[key]);
    if (node["listen"].IsDefined()) strictString(node["listen"]);
    if (!isNull(node["enhanced-mode"])) {
        std::string mode = isScalar(node["enhanced-mode"]) ? toLower(node["enhanced-mode"].Scalar()) : "";
        if (mode != "normal" && mode != "fake-ip" && mode != "redir-host")
            throw ConfigError("invalid mode: " + (isScalar(node["enhanced-mode"]) ? node["enhanced-mode"].Scalar() : ""));
    }
    for (const char *key : {"default-nameserver", "fallback", "proxy-server-nameserver", "direct-nameserver"})
        checkNameserverList(node[key]);
    std::vector<std::string> nameservers = strictStringList(node["nameserver"]);
    for (size_t i = 0; i < nameservers.size(); ++i)
        checkNameserver(nameservers[i], i);

    // Policies are parsed even with DNS off; geosite keys need the GeoSite database.
    const YAML::Node policy = node["nameserver-policy"];
    requireMap(policy, "*orderedmap.OrderedMap[string,interface {}]");
    if (isMap(policy)) {
        for (const auto &entry : policy) {
            // A non-scalar key becomes empty, so the error text names no key and the GeoSite check
            // cannot trigger.
            std::string key = isScalar(entry.first) ? entry.first.Scalar() : "";
            if (isSequence(entry.second))
                checkNameserverList(entry.second);
            else if (isScalar(entry.second))
                checkNameserver(entry.second.Scalar(), 0);
            else
                throw ConfigError("DNS NameServer policy " + key + " has an invalid value");
            // This is a case-insensitive substring test, so "GEOSITE:cn" needs GeoSite data too.
            // It runs once per matching entry, and only after that entry's servers have passed.
            if (toLower(key).find("geosite:") != std::string::npos)
                geodata::requireGeoSite(homeDir, "load GeoSite data error: ");
        }
    }

    if (enable && nameservers.empty())
        throw ConfigError("if DNS configuration is turned on, NameServer cannot be empty");
}

bool parseSnifferSection(const YAML::Node &node)
{
    requireMap(node, "config.RawSniffer");
    if (!isMap(node))
        return false;
    // Only enable is returned; every other field is validated and then dropped.
    bool enable = !isNull(node["enable"]) && strictBool(node["enable"]);
    for (const char *key : {"override-destination", "force-dns-mapping", "parse-pure-ip"})
        if (!isNull(node[key])) strictBool(node[key]);

    const YAML::Node sniff = node["sniff"];
    requireMap(sniff, "map[string]config.RawSniffingConfig");
    if (isMap(sniff)) {
        for (const auto &entry : sniff) {
            // Protocol names ignore case, but errors echo the key as written; a non-scalar key
            // becomes empty and is rejected.
            std::string protocol = isScalar(entry.first) ? toLower(entry.first.Scalar()) : "";
            if (protocol != "http" && protocol != "tls" && protocol != "quic")
                throw ConfigError("not supported sniffer type: " + entry.first.Scalar());
            requireMap(entry.second, "config.RawSniffingConfig");
            // A sniff entry that is not a map is skipped once requireMap has accepted it.
            if (!isMap(entry.second))
                continue;
            for (const auto &port : strictStringList(entry.second["ports"]))
                if (!validPortRange(port))
                    throw ConfigError("sniffer " + entry.first.Scalar() + " ports: invalid port range: " + port);
            if (!isNull(entry.second["override-destination"])) strictBool(entry.second["override-destination"]);
        }
    }
    // Whitelist entries use the same port syntax as sniff ports, e.g. "80/443/8000-9000".
    for (const auto &port : strictStringList(node["port-whitelist"]))
        if (!validPortRange(port))
            throw ConfigError("sniffer port-whitelist: invalid port range: " + port);
    for (const auto &protocol : strictStringList(node["sniffing"])) {
        std::string lower = toLower(protocol);
        if (lower != "http" && lower != "tls" && lower != "quic")
            throw ConfigError("not supported sniffer type: " + protocol);
    }
    // The key name is used only in the error text.
    checkDomainList(node["skip-domain"], "skip-domain");
    checkDomainList(node["force-domain"], "force-domain");
    return enable;
}
