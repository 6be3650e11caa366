#pragma once
// The answer to the update check.

#include <QString>
#include <optional>

namespace vorta {

struct UpdateVersion {
    std::optional<QString> appname;
    std::optional<QString> appmsg;
    std::optional<QString> appdownload;
    std::optional<QString> appversion;
    std::optional<qint64> versionupdate;

    bool operator==(const UpdateVersion &) const = default;
};

}  // namespace vorta
