/*
 * Converts the core's version reply to and from ClashCoreVersion. The JSON key "meta" carries the
 * premium flag in both directions, and a missing or mistyped key comes back as an error rather
 * than a throw.
 */
#include "app/engine/replies/clashcoreversion.h"

#include "app/base/jsonread.h"

namespace vorta {

Result<ClashCoreVersion> ClashCoreVersion::fromJson(const nlohmann::json &object)
{
    using namespace jsonread;
    const QString where = QStringLiteral("ClashCoreVersion");
    try {
        requireObject(object, where);
        ClashCoreVersion version;
        // This key is required, so a reply without "meta" fails as a whole rather than keeping the
        // default of true.
        version.premium = requireBool(object, "meta", where);
        version.version = requireText(object, "version", where);
        return version;
    } catch (const JsonReadError &error) {
        return Error::general(QString::fromStdString(error.what()));
    }
}

nlohmann::ordered_json ClashCoreVersion::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["meta"] = premium;
    out["version"] = version.toStdString();
    return out;
}

QString ClashCoreVersion::toString() const
{
    return QString::fromStdString(toJson().dump());
}

}  // namespace vorta
