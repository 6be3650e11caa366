/*
 * Writes the "dns" section as an ordered map whose keys always appear, empty lists included.
 */
#include "app/engine/config/dns.h"

#include "app/engine/config/jsontext.h"

namespace vorta {

nlohmann::ordered_json DNS::toJson() const
{
    using namespace jsontext;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["enable"] = enable;
    out["listen"] = utf8(listen);
    out["ipv6"] = ipv6;
    out["enhanced-mode"] = utf8(enhancedMode);
    out["nameserver"] = list(nameserver);
    out["proxy-server-nameserver"] = list(proxyServerNameserver);
    auto policy = nlohmann::ordered_json::object();
    // Each policy becomes one key, e.g. "geosite:cn,private" mapped to its server array, in vector
    // order.
    for (const auto &[domains, servers] : nameserverPolicy)
        policy[utf8(domains)] = list(servers);
    out["nameserver-policy"] = std::move(policy);
    return out;
}

}  // namespace vorta
