#pragma once
// The core's version as GET /version reports it.

#include "app/base/result.h"

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace vorta {

struct ClashCoreVersion {
    Q_GADGET
    Q_PROPERTY(bool premium MEMBER premium)
    Q_PROPERTY(QString version MEMBER version)
public:
    bool premium = true;  // JSON key "meta"
    QString version;

    static Result<ClashCoreVersion> fromJson(const nlohmann::json &object);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const ClashCoreVersion &) const = default;
};

}  // namespace vorta
