/*
 * Converts the GUI settings record to and from JSON. toJson writes every field under its own key
 * in a fixed order, turning QStrings into UTF-8 std::strings. fromJson starts from the given
 * defaults and overwrites only what the jsonread helpers accept.
 */
#include "app/settings/guiconfig.h"

#include "app/base/jsonread.h"

namespace vorta {

nlohmann::ordered_json GuiConfig::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["selected"] = selected.toStdString();
    json["updateInterval"] = updateInterval;
    json["updateSubsAtStart"] = updateSubsAtStart;
    json["setSystemProxy"] = setSystemProxy;
    json["startAtLogin"] = startAtLogin;
    json["breakConnections"] = breakConnections;
    json["language"] = language.toStdString();
    json["servicePort"] = servicePort;
    json["dnsPort"] = dnsPort.toStdString();
    return json;
}

GuiConfig GuiConfig::fromJson(const nlohmann::ordered_json &object, const GuiConfig &defaults)
{
    // Starting from a copy of defaults means a non-object input, such as an array or null, returns
    // the defaults unchanged.
    GuiConfig config = defaults;
    if (!object.is_object())
        return config;
    using namespace jsonread;
    readText(object, "selected", config.selected);
    readInteger(object, "updateInterval", config.updateInterval);
    readBool(object, "updateSubsAtStart", config.updateSubsAtStart);
    readBool(object, "setSystemProxy", config.setSystemProxy);
    readBool(object, "startAtLogin", config.startAtLogin);
    readBool(object, "breakConnections", config.breakConnections);
    readText(object, "language", config.language);
    readInteger(object, "servicePort", config.servicePort);
    readText(object, "dnsPort", config.dnsPort);
    return config;
}

}  // namespace vorta
