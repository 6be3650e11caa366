#include "app/engine/config/vlessproxy.h"

namespace vorta {

nlohmann::ordered_json VlessProxy::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name.toStdString();
    out["type"] = "vless";
    out["server"] = server.toStdString();
    out["port"] = port;
    out["udp"] = udp;
    out["uuid"] = uuid.toStdString();
    out["flow"] = "xtls-rprx-vision";
    out["tls"] = true;
    if (servername)
        out["servername"] = servername->toStdString();
    out["network"] = "tcp";
    nlohmann::ordered_json reality = nlohmann::ordered_json::object();
    reality["public-key"] = publicKey ? nlohmann::ordered_json(publicKey->toStdString()) : nlohmann::ordered_json();
    out["reality-opts"] = std::move(reality);
    // REALITY runs on uTLS and needs a fingerprint of its own: newer cores ignore the global one
    // and then fail every connection through this proxy.
    if (publicKey && !publicKey->isEmpty())
        out["client-fingerprint"] = "chrome";
    return out;
}

}  // namespace vorta
