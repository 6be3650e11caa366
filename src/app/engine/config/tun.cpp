/*
 * Writes the "tun" section as an ordered map; all six keys are always present, whether or not TUN
 * is enabled.
 */
#include "app/engine/config/tun.h"

#include "app/engine/config/jsontext.h"

namespace vorta {

nlohmann::ordered_json Tun::toJson() const
{
    using namespace jsontext;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["enable"] = enable;
    out["stack"] = utf8(stack);
    out["auto-route"] = autoRoute;
    out["auto-redirect"] = autoRedirect;
    out["auto-detect-interface"] = autoDetectInterface;
    out["dns-hijack"] = list(dnsHijack);
    return out;
}

}  // namespace vorta
