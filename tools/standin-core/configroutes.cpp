// GET, PUT and PATCH /configs.
#include <optional>

#include <nlohmann/json.hpp>

#include "configparser.h"
#include "jsonutil.h"
#include "routes.h"
#include "yamlfields.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Empty lists are reported as JSON null, not [].
ordered_json listOrNull(const std::vector<std::string> &items)
{
    return items.empty() ? ordered_json(nullptr) : ordered_json(items);
}

ApiOutcome bodyInvalid() { return ApiOutcome::reply(ApiResponse::message(400, "Body invalid")); }

std::optional<json> parseBody(const ApiRequest &request)
{
    // With exceptions off, malformed JSON, including an empty body, yields a discarded value
    // instead of throwing.
    json body = json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (body.is_discarded())
        return std::nullopt;
    return body;
}

// Decoding rules of the core's JSON reader: a wrong type fails the whole body; null means unset.
struct PatchReader
{
    // Each reader clears ok on a wrong type and returns nullopt; the patch checks ok once, after
    // reading its fields.
    const json &body;
    bool ok = true;

    const json *field(const char *key) const
    {
        // Null counts as absent, so {"port": null} leaves the port unchanged.
        const json *value = jsonutil::findField(body, key);
        return value && !value->is_null() ? value : nullptr;
    }
    std::optional<int> integer(const char *key)
    {
        const json *value = field(key);
        if (!value) return std::nullopt;
        // Fractions, strings and values outside 32-bit range fail: 2147483648 fails while
        // -2147483648 passes.
        if (!value->is_number_integer() || value->get<long long>() < INT32_MIN || value->get<long long>() > INT32_MAX)
            return ok = false, std::nullopt;
        return value->get<int>();
    }
    std::optional<bool> boolean(const json &object, const char *key)
    {
        const json *value = jsonutil::findField(object, key);
        if (!value || value->is_null()) return std::nullopt;
        if (!value->is_boolean()) return ok = false, std::nullopt;
        return value->get<bool>();
    }
    std::optional<std::string> text(const json &object, const char *key)
    {
        const json *value = jsonutil::findField(object, key);
        if (!value || value->is_null()) return std::nullopt;
        if (!value->is_string()) return ok = false, std::nullopt;
        return value->get<std::string>();
    }
    std::optional<std::string> choice(const char *key, std::initializer_list<const char *> allowed)
    {
        auto value = text(body, key);
        if (!value) return std::nullopt;
        // Example: "Global" is accepted and stored as "global"; "none" fails the body.
        std::string lower = yamlfields::toLower(*value);
        for (const char *item : allowed)
            if (lower == item) return lower;
        return ok = false, std::nullopt;
    }
    std::optional<std::vector<std::string>> prefixes(const char *key)
    {
        const json *value = field(key);
        if (!value) return std::nullopt;
        std::vector<std::string> out;
        if (!value->is_array()) return ok = false, std::nullopt;
        for (const auto &item : *value) {
            if (!item.is_string() || QHostAddress::parseSubnet(QString::fromStdString(item.get<std::string>())).second < 0)
                return ok = false, std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    }
};

}  // namespace

namespace routes {

ApiOutcome getConfigs(CoreRuntime &core, const ApiRequest &)
{
    const CoreConfig &c = core.config();
    const InboundListeners &in = core.inbounds();
    ordered_json tun;
    tun["enable"] = c.tun.enable;
    tun["device"] = c.tun.device;
    tun["stack"] = c.tun.stack;
    tun["dns-hijack"] = c.tun.dnsHijack;
    tun["auto-route"] = c.tun.autoRoute;
    tun["auto-detect-interface"] = c.tun.autoDetectInterface;
    tun["auto-redirect"] = c.tun.autoRedirect;
    tun["file-descriptor"] = c.tun.fileDescriptor;
    // tuic-server is reported as disabled with empty fields, whatever the config says.
    ordered_json tuic = {{"enable", false}, {"listen", ""}, {"certificate", ""}, {"private-key", ""}};
    ordered_json geox;
    for (const char *key : {"geo-ip", "mmdb", "asn", "geo-site"})
        geox[key] = c.geoxUrl.at(key);

    ordered_json out;
    // Ports come from the running inbound listeners, not the stored config; redir and tproxy are
    // reported as 0.
    out["port"] = in.httpPort();
    out["socks-port"] = in.socksPort();
    out["redir-port"] = 0;
    out["tproxy-port"] = 0;
    out["mixed-port"] = in.mixedPort();
    out["tun"] = tun;
    out["tuic-server"] = tuic;
    // These and inbound-tfo and inbound-mptcp are reported as constants, although the parser
    // accepts them.
    out["ss-config"] = "";
    out["vmess-config"] = "";
    out["authentication"] = listOrNull(c.authentication);
    out["skip-auth-prefixes"] = listOrNull(c.skipAuthPrefixes);
    out["lan-allowed-ips"] = listOrNull(c.lanAllowedIps);
    out["lan-disallowed-ips"] = listOrNull(c.lanDisallowedIps);
    out["allow-lan"] = c.allowLan;
    out["bind-address"] = c.bindAddress;
    out["inbound-tfo"] = false;
    out["inbound-mptcp"] = false;
    out["mode"] = c.mode;
    out["unified-delay"] = c.unifiedDelay;
    out["log-level"] = c.logLevel;
    out["ipv6"] = c.ipv6;
    out["interface-name"] = c.interfaceName;
    out["routing-mark"] = c.routingMark;
    out["geox-url"] = geox;
    out["geo-auto-update"] = c.geoAutoUpdate;
    out["geo-update-interval"] = c.geoUpdateInterval;
    out["geodata-mode"] = c.geodataMode;
    out["geodata-loader"] = c.geodataLoader;
    out["geosite-matcher"] = c.geositeMatcher;
    out["tcp-concurrent"] = c.tcpConcurrent;
    out["find-process-mode"] = c.findProcessMode;
    out["sniffing"] = c.sniffing;
    out["global-client-fingerprint"] = c.globalClientFingerprint;
    out["global-ua"] = c.globalUa;
    out["etag-support"] = c.etagSupport;
    out["keep-alive-idle"] = c.keepAliveIdle;
    out["keep-alive-interval"] = c.keepAliveInterval;
    out["disable-keep-alive"] = c.disableKeepAlive;
    // Keys come out in insertion order because out is an ordered_json.
    return ApiOutcome::reply(ApiResponse::json(200, jsonutil::encode(out)));
}

ApiOutcome putConfigs(CoreRuntime &core, const ApiRequest &request)
{
    std::optional<json> body = parseBody(request);
    // The body must be a JSON object or null; null sets neither path nor payload, which reloads
    // the startup file.
    if (!body || !(body->is_object() || body->is_null()))
        return bodyInvalid();
    std::string path, payload;
    if (body->is_object()) {
        // path and payload must be strings when given; null is treated as absent.
        for (auto [key, target] : {std::pair{"path", &path}, std::pair{"payload", &payload}}) {
            const json *value = jsonutil::findField(*body, key);
            if (!value || value->is_null())
                continue;
            if (!value->is_string())
                return bodyInvalid();
            *target = value->get<std::string>();
        }
    }
    // Only the exact text "true" enables force; "1" or "True" do not.
    bool force = queryValue(request, "force") == "true";

    CoreConfig next;
    try {
        // A non-empty payload takes precedence over path.
        if (!payload.empty()) {
            next = parseCoreConfig(payload, core.options().homeDir);
        } else if (path.empty()) {
            next = core.loadStartupConfig();  // the -f file, with no path check
        } else {
            if (path.front() != '/')
                return ApiOutcome::reply(ApiResponse::message(400, "path is not a absolute path"));
            // A path outside the safe paths gets 400 with the refusal text from safePaths.
            if (!core.safePaths().isSafe(path))
                return ApiOutcome::reply(ApiResponse::message(400, core.safePaths().refusal(path)));
            next = loadCoreConfigFile(path, core.options().homeDir);
        }
    } catch (const ConfigError &e) {
        return ApiOutcome::reply(ApiResponse::message(400, e.what()));
    }
    core.apply(std::move(next), force);
    return ApiOutcome::reply(ApiResponse::noContent());
}

ApiOutcome patchConfigs(CoreRuntime &core, const ApiRequest &request)
{
    std::optional<json> body = parseBody(request);
    if (!body)
        return bodyInvalid();
    // The core dereferences the decoded null and the connection dies without an answer.
    if (body->is_null())
        return ApiOutcome::of(ApiOutcome::Kind::Drop);
    // Arrays, strings and numbers are not objects and fail.
    if (!body->is_object())
        return bodyInvalid();

    // Fields are read first and ok is checked afterwards, so a bad value in any of them rejects
    // the whole patch before anything is applied.
    PatchReader in{*body};
    auto port = in.integer("port");
    auto socksPort = in.integer("socks-port");
    auto redirPort = in.integer("redir-port");
    auto tproxyPort = in.integer("tproxy-port");
    auto mixedPort = in.integer("mixed-port");
    auto allowLan = in.boolean(*body, "allow-lan");
    auto ipv6 = in.boolean(*body, "ipv6");
    auto sniffing = in.boolean(*body, "sniffing");
    auto tcpConcurrent = in.boolean(*body, "tcp-concurrent");
    auto bindAddress = in.text(*body, "bind-address");
    auto interfaceName = in.text(*body, "interface-name");
    // ss-config and vmess-config are only type-checked; their values are not stored.
    in.text(*body, "ss-config");
    in.text(*body, "vmess-config");
    auto mode = in.choice("mode", {"rule", "global", "direct"});
    auto logLevel = in.choice("log-level", {"debug", "info", "warning", "error", "silent"});
    auto findProcessMode = in.choice("find-process-mode", {"always", "strict", "off"});
    auto skipAuth = in.prefixes("skip-auth-prefixes");
    auto lanAllowed = in.prefixes("lan-allowed-ips");
    auto lanDisallowed = in.prefixes("lan-disallowed-ips");
    // A null tun counts as absent and leaves tun.enable unchanged.
    const json *tun = in.field("tun");
    std::optional<bool> tunEnable;
    // Apart from enable, the tun keys are only type-checked, and a tun object without enable turns
    // tun off.
    if (tun) {
        if (!tun->is_object())
            return bodyInvalid();
        tunEnable = in.boolean(*tun, "enable").value_or(false);  // a plain bool: absent means off
        in.text(*tun, "device");
        for (const char *key : {"auto-route", "auto-detect-interface", "auto-redirect"})
            in.boolean(*tun, key);
        if (auto stack = in.text(*tun, "stack")) {
            std::string lower = yamlfields::toLower(*stack);
            // An unknown stack returns 400 at once instead of waiting for the ok check.
            if (lower != "gvisor" && lower != "system" && lower != "mixed")
                return bodyInvalid();
        }
    }
    // tuic-server must be an object if given; its content is ignored.
    if (const json *tuic = in.field("tuic-server"); tuic && !tuic->is_object())
        return bodyInvalid();
    if (!in.ok)
        return bodyInvalid();

    CoreConfig &c = core.config();
    // Each unset field keeps its current value, while a patched list replaces the old one whole,
    // so "lan-allowed-ips": [] empties it.
    c.port = port.value_or(c.port);
    c.socksPort = socksPort.value_or(c.socksPort);
    c.redirPort = redirPort.value_or(c.redirPort);
    c.tproxyPort = tproxyPort.value_or(c.tproxyPort);
    c.mixedPort = mixedPort.value_or(c.mixedPort);
    c.allowLan = allowLan.value_or(c.allowLan);
    c.ipv6 = ipv6.value_or(c.ipv6);
    c.sniffing = sniffing.value_or(c.sniffing);
    c.tcpConcurrent = tcpConcurrent.value_or(c.tcpConcurrent);
    c.bindAddress = bindAddress.value_or(c.bindAddress);
    c.interfaceName = interfaceName.value_or(c.interfaceName);
    c.mode = mode.value_or(c.mode);
    c.logLevel = logLevel.value_or(c.logLevel);
    c.findProcessMode = findProcessMode.value_or(c.findProcessMode);
    c.skipAuthPrefixes = skipAuth.value_or(c.skipAuthPrefixes);
    c.lanAllowedIps = lanAllowed.value_or(c.lanAllowedIps);
    c.lanDisallowedIps = lanDisallowed.value_or(c.lanDisallowedIps);
    // tun.enable is written only when a tun object was sent.
    if (tunEnable)
        c.tun.enable = *tunEnable;
    // Log level, tun and listeners are applied in that order, after the whole config has been
    // updated.
    core.applyLogLevel();
    core.applyTun();
    core.applyListeners();
    return ApiOutcome::reply(ApiResponse::noContent());
}

}  // namespace routes
