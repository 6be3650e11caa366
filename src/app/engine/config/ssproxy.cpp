/*
 * Writes a shadowsocks entry with type fixed to "ss"; all seven keys are always present, empty
 * texts included.
 */
#include "app/engine/config/ssproxy.h"

namespace vorta {

nlohmann::ordered_json SSProxy::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name.toStdString();
    out["type"] = "ss";
    out["server"] = server.toStdString();
    out["port"] = port;
    out["password"] = password.toStdString();
    out["cipher"] = cipher.toStdString();
    out["udp"] = udp;
    return out;
}

}  // namespace vorta
