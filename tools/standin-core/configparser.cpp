/*
 * Parses YAML configuration text into a CoreConfig and rejects what the core rejects, throwing
 * ConfigError with the core's wording. parseCoreConfig loads the document and checks that it is a
 * map without duplicate keys. It then reads the general keys and the tun section and refuses
 * non-empty providers. Proxies and groups come next, then rules, which are checked against the set
 * of built-in, proxy and group names. The DNS section is only checked and the sniffer section is
 * read last; loadCoreConfigFile adds file checks before parsing.
 */
#include "configparser.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "configsections.h"
#include "yamlfields.h"

using namespace yamlfields;

namespace {

// Enum keys are case-insensitive; an unknown value rejects the file.
std::string enumValue(const YAML::Node &node, std::initializer_list<const char *> allowed, const std::string &error)
{
    // The core reads enum keys through a string and ignores that read's own error.
    std::string text = isScalar(node) ? toLower(node.Scalar()) : std::string();
    // Example: "Rule" lower-cases to "rule" and is accepted, while "rules" throws "invalid mode:
    // rules"; a non-scalar compares as empty and its error carries no value.
    for (const char *value : allowed)
        if (text == value)
            return text;
    throw ConfigError(error + (isScalar(node) ? node.Scalar() : std::string()));
}

void readPrefixList(const YAML::Node &node, std::vector<std::string> &out)
{
    // A null or absent key leaves the default list unchanged.
    if (isNull(node))
        return;
    out = strictStringList(node);
    for (const auto &prefix : out) {
        auto slash = prefix.find('/');
        bool ok = slash != std::string::npos && slash > 0 && slash + 1 < prefix.size() &&
                  prefix.find_first_not_of("0123456789", slash + 1) == std::string::npos;
        if (!ok)
            throw ConfigError("netip.ParsePrefix(\"" + prefix + "\"): no '/'");
    }
}

void readGeneral(const YAML::Node &root, CoreConfig &config)
{
    // Integer and bool keys are skipped when null or absent, but string keys are read whenever
    // defined, so a key given as null still goes to strictString.
    auto intKey = [&](const char *key, int &out) {
        if (!isNull(root[key])) out = strictInt(root[key]);
    };
    auto boolKey = [&](const char *key, bool &out) {
        if (!isNull(root[key])) out = strictBool(root[key]);
    };
    auto stringKey = [&](const char *key, std::string &out) {
        if (root[key].IsDefined()) out = strictString(root[key]);
    };

    intKey("port", config.port);
    intKey("socks-port", config.socksPort);
    intKey("redir-port", config.redirPort);
    intKey("tproxy-port", config.tproxyPort);
    intKey("mixed-port", config.mixedPort);
    intKey("routing-mark", config.routingMark);
    intKey("geo-update-interval", config.geoUpdateInterval);
    intKey("keep-alive-idle", config.keepAliveIdle);
    intKey("keep-alive-interval", config.keepAliveInterval);
    boolKey("allow-lan", config.allowLan);
    boolKey("ipv6", config.ipv6);
    boolKey("unified-delay", config.unifiedDelay);
    boolKey("geodata-mode", config.geodataMode);
    boolKey("geo-auto-update", config.geoAutoUpdate);
    boolKey("tcp-concurrent", config.tcpConcurrent);
    boolKey("etag-support", config.etagSupport);
    boolKey("disable-keep-alive", config.disableKeepAlive);
    // These keys are type-checked even though their values are discarded.
    bool ignoredBool = false;
    boolKey("inbound-tfo", ignoredBool);
    boolKey("inbound-mptcp", ignoredBool);
    stringKey("bind-address", config.bindAddress);
    stringKey("external-controller", config.externalController);
    stringKey("secret", config.secret);
    stringKey("interface-name", config.interfaceName);
    stringKey("global-client-fingerprint", config.globalClientFingerprint);
    stringKey("global-ua", config.globalUa);
    stringKey("geodata-loader", config.geodataLoader);
    stringKey("geosite-matcher", config.geositeMatcher);
    // Likewise these string keys are only validated.
    std::string ignoredString;
    for (const char *key : {"external-ui", "external-controller-tls", "external-controller-unix", "ss-config",
                            "vmess-config", "keep-alive-mode"})
        stringKey(key, ignoredString);

    // Unlike the prefix lists, authentication is read whenever the key is defined, null included.
    if (root["authentication"].IsDefined())
        config.authentication = strictStringList(root["authentication"]);
    readPrefixList(root["skip-auth-prefixes"], config.skipAuthPrefixes);
    readPrefixList(root["lan-allowed-ips"], config.lanAllowedIps);
    readPrefixList(root["lan-disallowed-ips"], config.lanDisallowedIps);

    if (!isNull(root["mode"]))
        config.mode = enumValue(root["mode"], {"rule", "global", "direct"}, "invalid mode: ");
    if (!isNull(root["log-level"]))
        config.logLevel = enumValue(root["log-level"], {"debug", "info", "warning", "error", "silent"},
                                    "invalid log level: ");
    if (!isNull(root["find-process-mode"]))
        config.findProcessMode = enumValue(root["find-process-mode"], {"always", "strict", "off"},
                                           "invalid find process mode: ");

    const YAML::Node geox = root["geox-url"];
    // Only keys already present in config.geoxUrl are read; other keys in the map are ignored.
    requireMap(geox, "config.GeoXUrl");
    if (isMap(geox))
        for (auto &[key, value] : config.geoxUrl)
            if (geox[key].IsDefined()) value = strictString(geox[key]);

    const YAML::Node profile = root["profile"];
    requireMap(profile, "config.RawProfile");
    if (isMap(profile)) {
        if (!isNull(profile["store-selected"])) config.storeSelected = strictBool(profile["store-selected"]);
        if (!isNull(profile["store-fake-ip"])) config.storeFakeIp = strictBool(profile["store-fake-ip"]);
    }

    // Sections this core does not act on still have to have the right shape.
    requireMap(root["hosts"], "map[string]interface {}");
    requireMap(root["experimental"], "config.RawExperimental");
    requireMap(root["tuic-server"], "config.RawTuicServer");
    requireSequence(root["listeners"], "[]map[string]interface {}");
    requireSequence(root["sub-rules"], "map[string][]string");
}

void rejectProviders(const YAML::Node &root)
{
    for (const char *key : {"proxy-providers", "rule-providers"}) {
        requireMap(root[key], "map[string]map[string]interface {}");
        // An empty providers map is accepted; any entry rejects the whole file.
        if (isMap(root[key]) && root[key].size() > 0)
            throw ConfigError(std::string(key) + " are not supported by this core");
    }
}

}  // namespace

CoreConfig parseCoreConfig(const std::string &yamlText, const std::string &homeDir)
{
    YAML::Node root;
    try {
        root = YAML::Load(yamlText);
    } catch (const YAML::Exception &e) {
        // yaml-cpp counts lines from zero, so one is added for the one-based line number in the
        // message.
        throw ConfigError("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }

    CoreConfig config;
    // A null document, such as empty text, gives the default configuration.
    if (isNull(root))
        return config;
    if (!isMap(root))
        typeError(root, "config.RawConfig");
    checkDuplicateKeys(root);

    readGeneral(root, config);
    config.tun = parseTunSection(root["tun"]);
    rejectProviders(root);

    config.proxies = parseProxySection(root["proxies"]);
    config.groups = parseGroupSection(root["proxy-groups"], config.proxies);

    // Rules may target built-in names, proxies or groups, so proxies and groups must be parsed
    // before rules.
    std::set<std::string> targets(builtinProxyNames().begin(), builtinProxyNames().end());
    for (const auto &proxy : config.proxies)
        targets.insert(proxy.name);
    for (const auto &group : config.groups)
        targets.insert(group.name);
    config.rules = parseRuleSection(root["rules"], targets, config.geodataMode, homeDir);

    checkDnsSection(root["dns"], homeDir);
    config.sniffing = parseSnifferSection(root["sniffer"]);
    return config;
}

CoreConfig loadCoreConfigFile(const std::string &path, const std::string &homeDir)
{
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    // Any failed stat is reported as a missing file, whatever its actual cause.
    if (ec || !std::filesystem::exists(status))
        throw ConfigError("stat " + path + ": no such file or directory");
    if (std::filesystem::is_directory(status))
        throw ConfigError("read " + path + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ConfigError("open " + path + ": permission denied");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // An empty file is an error here, whereas empty text passed straight to parseCoreConfig yields
    // defaults.
    if (text.empty())
        throw ConfigError("configuration file " + path + " is empty");
    return parseCoreConfig(text, homeDir);
}
