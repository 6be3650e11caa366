#pragma once
// The version record, persisted as ".version.json".

#include <QString>
#include <nlohmann/json.hpp>

namespace vorta {

struct VersionConfig {
    QString serviceVersion = QStringLiteral("1.0.0");
    QString coreVersion = QStringLiteral("1.18.8");
    QString appVersion = QStringLiteral("2.1.3");

    nlohmann::ordered_json toJson() const;
    static VersionConfig fromJson(const nlohmann::ordered_json &object, const VersionConfig &defaults);

    bool operator==(const VersionConfig &) const = default;
};

// The application's own version.
inline constexpr const char *kAppVersion = "2.1.3";

}  // namespace vorta
