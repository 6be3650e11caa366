/*
 * Converts the core's settings reply between JSON and ClashCoreConfig. fromJson reads ten keys in
 * a fixed order through the jsonread helpers, which throw on a missing or mistyped key. The throw
 * is caught once and returned as an error, so the first bad key is the one reported. toJson writes
 * the same keys back in the same order, and toString is its compact dump.
 */
#include "app/engine/replies/clashcoreconfig.h"

#include "app/base/jsonread.h"

namespace vorta {

namespace {
// requireInt yields a 64-bit value, which is checked here before it is narrowed to int. 8080
// passes, while -1 or 70000 throws a text such as ClashCoreConfig: "port" is not a port: 70000,
// which fromJson turns into its error.
int portValue(const nlohmann::json &object, const char *key, const QString &where)
{
    const qint64 value = jsonread::requireInt(object, key, where);
    if (value < 0 || value > 65535)
        throw jsonread::JsonReadError(QStringLiteral("%1: \"%2\" is not a port: %3")
                                          .arg(where, QString::fromLatin1(key))
                                          .arg(value)
                                          .toStdString());
    return int(value);
}
}  // namespace

Result<ClashCoreConfig> ClashCoreConfig::fromJson(const nlohmann::json &object)
{
    using namespace jsonread;
    const QString where = QStringLiteral("ClashCoreConfig");
    try {
        requireObject(object, where);
        ClashCoreConfig config;
        config.port = portValue(object, "port", where);
        config.socksPort = portValue(object, "socks-port", where);
        config.redirPort = portValue(object, "redir-port", where);
        config.tproxyPort = portValue(object, "tproxy-port", where);
        config.mixedPort = portValue(object, "mixed-port", where);
        config.allowLan = requireBool(object, "allow-lan", where);
        config.bindAddress = requireText(object, "bind-address", where);
        config.mode = requireText(object, "mode", where);
        config.logLevel = requireText(object, "log-level", where);
        config.ipv6 = requireBool(object, "ipv6", where);
        return config;
    } catch (const JsonReadError &error) {
        return Error::general(QString::fromStdString(error.what()));
    }
}

// ordered_json keeps insertion order, so the dump lists the keys in the order written here rather
// than alphabetically.
nlohmann::ordered_json ClashCoreConfig::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["port"] = port;
    out["socks-port"] = socksPort;
    out["redir-port"] = redirPort;
    out["tproxy-port"] = tproxyPort;
    out["mixed-port"] = mixedPort;
    out["allow-lan"] = allowLan;
    out["bind-address"] = bindAddress.toStdString();
    out["mode"] = mode.toStdString();
    out["log-level"] = logLevel.toStdString();
    out["ipv6"] = ipv6;
    return out;
}

QString ClashCoreConfig::toString() const
{
    return QString::fromStdString(toJson().dump());
}

}  // namespace vorta
