/*
 * Turns a VersionConfig into a JSON object and back. Serialising writes serviceVersion,
 * coreVersion and appVersion in that order, which ordered_json keeps. Reading copies the caller's
 * defaults first and then lets readText fill each field, so an input that is not an object yields
 * the defaults unchanged.
 */
#include "app/settings/versionconfig.h"

#include "app/base/jsonread.h"

namespace vorta {

nlohmann::ordered_json VersionConfig::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["serviceVersion"] = serviceVersion.toStdString();
    json["coreVersion"] = coreVersion.toStdString();
    json["appVersion"] = appVersion.toStdString();
    return json;
}

VersionConfig VersionConfig::fromJson(const nlohmann::ordered_json &object, const VersionConfig &defaults)
{
    VersionConfig config = defaults;
    if (!object.is_object())
        return config;
    using namespace jsonread;
    readText(object, "serviceVersion", config.serviceVersion);
    readText(object, "coreVersion", config.coreVersion);
    readText(object, "appVersion", config.appVersion);
    return config;
}

}  // namespace vorta
