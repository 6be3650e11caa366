/*
 * Writes a vmess entry with type "vmess" and network fixed to "tcp"; "alterId" and "cipher" appear
 * only when set.
 */
#include "app/engine/config/vmessproxy.h"

namespace vorta {

nlohmann::ordered_json VmessProxy::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name.toStdString();
    out["type"] = "vmess";
    out["server"] = server.toStdString();
    out["port"] = port;
    out["uuid"] = uuid.toStdString();
    out["udp"] = udp;
    if (alterId)
        out["alterId"] = *alterId;
    if (cipher)
        out["cipher"] = cipher->toStdString();
    out["network"] = "tcp";
    return out;
}

}  // namespace vorta
