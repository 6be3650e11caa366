/*
 * Renders a ClashConfig as one ordered JSON map, writing keys in a fixed sequence so every file
 * reads in the same order. Each nested section (sniffer, dns, tun, proxy groups) contributes its
 * own toJson result. Proxy entries arrive already rendered and are copied in unchanged.
 */
#include "app/engine/config/clashconfig.h"

#include "app/engine/config/jsontext.h"

namespace vorta {

nlohmann::ordered_json ClashConfig::toJson() const
{
    using namespace jsontext;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["log-level"] = utf8(logLevel);
    out["allow-lan"] = allowLan;
    out["bind-address"] = utf8(bindAddress);
    out["mode"] = utf8(mode);
    out["mixed-port"] = mixedPort;
    out["external-controller"] = utf8(externalController);
    // Only secret, profile, sniffer and proxy-groups depend on whether a value is set; every other
    // key is always written.
    if (secret)
        out["secret"] = utf8(*secret);
    // The core's default lets any web page read the controller's open routes; no page needs it.
    out["external-controller-cors"] = {{"allow-origins", nlohmann::ordered_json::array()},
                                       {"allow-private-network", false}};
    out["unified-delay"] = unifiedDelay;
    out["geodata-mode"] = geodataMode;
    out["tcp-concurrent"] = tcpConcurrent;
    out["find-process-mode"] = utf8(findProcessMode);
    out["global-client-fingerprint"] = utf8(globalClientFingerprint);
    if (profile) {
        auto map = nlohmann::ordered_json::object();
        // Pairs keep their vector order; a repeated key keeps its first position but takes the
        // later value.
        for (const auto &[key, value] : *profile)
            map[utf8(key)] = value;
        out["profile"] = std::move(map);
    }
    if (sniffer)
        out["sniffer"] = sniffer->toJson();
    out["dns"] = dns.toJson();
    out["tun"] = tun.toJson();
    auto entries = nlohmann::ordered_json::array();
    // Reserving once avoids regrowth; entries are copied because toJson is const.
    entries.get_ref<nlohmann::ordered_json::array_t &>().reserve(proxies.size());
    for (const auto &entry : proxies)
        entries.push_back(entry);
    out["proxies"] = std::move(entries);
    if (proxyGroups) {
        auto groups = nlohmann::ordered_json::array();
        for (const auto &group : *proxyGroups)
            groups.push_back(group.toJson());
        out["proxy-groups"] = std::move(groups);
    }
    out["rules"] = list(rules);
    return out;
}

}  // namespace vorta
