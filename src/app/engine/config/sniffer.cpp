/*
 * Writes the "sniffer" section; each protocol's options map is inserted unchanged, so mixed
 * integer and range values survive.
 */
#include "app/engine/config/sniffer.h"

#include "app/engine/config/jsontext.h"

namespace vorta {

nlohmann::ordered_json Sniffer::toJson() const
{
    using namespace jsontext;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["enable"] = enable;
    auto protocols = nlohmann::ordered_json::object();
    for (const auto &[protocol, options] : sniff)
        protocols[utf8(protocol)] = options;
    out["sniff"] = std::move(protocols);
    out["skip-domain"] = list(skipDomain);
    return out;
}

}  // namespace vorta
