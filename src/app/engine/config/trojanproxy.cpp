/*
 * Writes a trojan entry with type fixed to "trojan"; every key but "sni" is always present, and
 * "sni" only when set.
 */
#include "app/engine/config/trojanproxy.h"

namespace vorta {

nlohmann::ordered_json TrojanProxy::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name.toStdString();
    out["type"] = "trojan";
    out["server"] = server.toStdString();
    out["port"] = port;
    out["password"] = password.toStdString();
    out["udp"] = udp;
    if (sni)
        out["sni"] = sni->toStdString();
    return out;
}

}  // namespace vorta
