/*
 * Renders one proxy group as name, type and member names, in that order, with members written as
 * given.
 */
#include "app/engine/config/proxygroup.h"

#include "app/engine/config/jsontext.h"

namespace vorta {

nlohmann::ordered_json ProxyGroup::toJson() const
{
    using namespace jsontext;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = utf8(name);
    out["type"] = utf8(type);
    out["proxies"] = list(proxies);
    return out;
}

}  // namespace vorta
