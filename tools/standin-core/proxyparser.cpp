// The "proxies" list: each entry is checked the way the core's proxy decoder checks it.
#include <QByteArray>

#include "configsections.h"
#include "yamlfields.h"

using namespace yamlfields;

namespace {

// Keys are checked in the order given and the first absent one throws, so an entry lacking both
// cipher and password reports cipher.
void requireKeys(const YAML::Node &entry, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (!entry[key].IsDefined())
            throw ConfigError(std::string("key '") + key + "' missing");
}

// The comparison is exact and case-sensitive; callers that want case folding lower the value
// first, as checkVmess does.
bool isOneOf(const std::string &value, std::initializer_list<const char *> allowed)
{
    for (const char *item : allowed)
        if (value == item)
            return true;
    return false;
}

void checkShadowsocks(const YAML::Node &entry, const ProxyNode &node)
{
    requireKeys(entry, {"cipher", "password"});
    std::string cipher = weakString(entry["cipher"], "cipher");
    std::string password = weakString(entry["password"], "password");
    std::string address = node.server + ":" + std::to_string(node.port);
    bool known = isOneOf(cipher, {"aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "chacha20-ietf-poly1305",
                                  "xchacha20-ietf-poly1305", "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm",
                                  "2022-blake3-chacha20-poly1305", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb",
                                  "aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "rc4-md5", "chacha20-ietf",
                                  "xchacha20", "none"});
    if (!known)
        throw ConfigError("ss " + address + " cipher: " + cipher + " initialize error: unknown method");
    if (password.empty() && cipher != "none")
        throw ConfigError("ss " + address + " cipher: " + cipher + " initialize error: missing password");
}

// uuid and alterId are read only to check their types. The cipher is compared in lower case, so
// "AUTO" passes, but the error quotes the value as written.
void checkVmess(const YAML::Node &entry)
{
    requireKeys(entry, {"uuid", "alterId", "cipher"});
    weakString(entry["uuid"], "uuid");
    weakInt(entry["alterId"], "alterId");
    std::string cipher = toLower(weakString(entry["cipher"], "cipher"));
    if (!isOneOf(cipher, {"auto", "none", "zero", "aes-128-gcm", "chacha20-poly1305", "aes-128-cfb"}))
        throw ConfigError("unknown security type: " + weakString(entry["cipher"], "cipher"));
}

bool isHex(const std::string &text)
{
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

void checkReality(const YAML::Node &opts)
{
    // null turns REALITY off and is accepted.
    if (isNull(opts))
        return;
    if (!isMap(opts))
        throw ConfigError("'reality-opts' expected a map, got '" + tagName(opts) + "'");
    // public-key must be present even when it is empty, and an empty key skips the decode check.
    if (!opts["public-key"].IsDefined())
        throw ConfigError("key 'reality-opts.public-key' missing");
    std::string key = weakString(opts["public-key"], "public-key");
    if (!key.empty()) {
        QByteArray raw = QByteArray::fromStdString(key);
        // Only URL-safe base64 is accepted, and a bad character aborts decoding; the result must
        // be exactly 32 bytes, which is what a 43-character unpadded key decodes to.
        auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::Base64UrlEncoding |
                                                               QByteArray::OmitTrailingEquals |
                                                               QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != 32)
            throw ConfigError("invalid REALITY public key");
    }
    // An empty short-id passes, because zero length is even and it holds no non-hex character.
    // Otherwise it needs up to 16 hex digits in pairs, so "ab12" passes and "abc" fails.
    std::string shortId = weakString(opts["short-id"], "short-id");
    if (shortId.size() > 16 || shortId.size() % 2 != 0 || !isHex(shortId))
        throw ConfigError("invalid REALITY short ID");
}

void checkVless(const YAML::Node &entry)
{
    requireKeys(entry, {"uuid"});
    weakString(entry["uuid"], "uuid");  // a non-UUID is hashed into one, not refused
    // An empty flow skips the check, and "xtls-rprx-vision-udp443" passes because only its first
    // 16 characters are compared.
    std::string flow = weakString(entry["flow"], "flow");
    if (!flow.empty()) {
        // Longer flow names are cut to their first 16 characters before the check.
        if (flow.substr(0, 16) != "xtls-rprx-vision")
            throw ConfigError("unsupported xtls flow type: " + flow);
    }
    // tls is type-checked only when present; servername and client-fingerprint are read only to
    // check their types.
    if (entry["tls"].IsDefined()) weakBool(entry["tls"], "tls");
    weakString(entry["servername"], "servername");
    weakString(entry["client-fingerprint"], "client-fingerprint");
    checkReality(entry["reality-opts"]);
}

// The order decides which error appears: type first, then support, then name, server and port,
// then the fields of each kind. direct and dns entries need no server or port, so their node keeps
// the default server and port.
ProxyNode parseProxy(const YAML::Node &entry)
{
    // A non-scalar, or a scalar not resolved as a string, is reported as a missing type.
    if (!entry["type"].IsDefined() || !isScalar(entry["type"]) || resolve(entry["type"]) != ScalarKind::Str)
        throw ConfigError("missing type");
    ProxyNode node;
    node.kind = entry["type"].Scalar();
    static const std::set<std::string> noServer{"direct", "dns", "reject"};
    static const std::set<std::string> supported{"ss", "ssr", "socks5", "http", "vmess", "vless", "snell",
                                                 "trojan", "hysteria", "hysteria2", "wireguard", "tuic",
                                                 "direct", "dns", "mieru", "anytls", "ssh"};
    if (!supported.count(node.kind))
        throw ConfigError("unsupport proxy type: " + node.kind);

    requireKeys(entry, {"name"});
    node.name = weakString(entry["name"], "name");
    if (!noServer.count(node.kind)) {
        requireKeys(entry, {"server", "port"});
        node.server = weakString(entry["server"], "server");
        node.port = weakInt(entry["port"], "port");
    }
    // udp is assigned only when present; otherwise the ProxyNode default stays.
    if (entry["udp"].IsDefined())
        node.udp = weakBool(entry["udp"], "udp");

    // Kinds without a branch here pass with only the common keys checked.
    if (node.kind == "trojan") {
        requireKeys(entry, {"password"});
        weakString(entry["password"], "password");
        weakString(entry["sni"], "sni");
    } else if (node.kind == "ss") {
        checkShadowsocks(entry, node);
    } else if (node.kind == "vmess") {
        checkVmess(entry);
    } else if (node.kind == "vless") {
        checkVless(entry);
    }
    return node;
}

}  // namespace

const std::vector<std::string> &builtinProxyNames()
{
    static const std::vector<std::string> names{"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE"};
    return names;
}

std::vector<ProxyNode> parseProxySection(const YAML::Node &node)
{
    std::vector<ProxyNode> proxies;
    // If requireSequence lets a non-sequence through without throwing, the section yields an empty
    // list.
    requireSequence(node, "[]map[string]interface {}");
    if (!isSequence(node))
        return proxies;
    // Seeding the set with the built-in names makes a proxy called DIRECT or PASS a duplicate.
    std::set<std::string> names(builtinProxyNames().begin(), builtinProxyNames().end());
    int index = 0;
    for (const auto &entry : node) {
        if (!isMap(entry))
            typeError(entry, "map[string]interface {}");
        ProxyNode proxy;
        // Errors from one entry get its zero-based position as a prefix, for example "proxy 2:
        // missing type".
        try {
            proxy = parseProxy(entry);
        } catch (const ConfigError &e) {
            throw ConfigError("proxy " + std::to_string(index) + ": " + e.what());
        }
        // The duplicate check runs outside the try, so its message carries the name rather than
        // the index.
        if (!names.insert(proxy.name).second)
            throw ConfigError("proxy " + proxy.name + " is the duplicate name");
        proxies.push_back(proxy);
        ++index;
    }
    return proxies;
}
