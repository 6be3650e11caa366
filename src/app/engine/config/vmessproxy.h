/*
 * Declares the vmess entry: BaseProxy's constructor plus a uuid and optional alterId and cipher,
 * rendered by VmessProxy::toJson.
 */
#pragma once

#include "app/engine/config/baseproxy.h"

#include <optional>

namespace vorta {

class VmessProxy : public BaseProxy {
public:
    using BaseProxy::BaseProxy;
    VmessProxy(const VmessProxy &) = default;
    VmessProxy &operator=(const VmessProxy &) = default;

    nlohmann::ordered_json toJson() const override;

    QString uuid;
    std::optional<qint64> alterId;
    std::optional<QString> cipher;
};

}  // namespace vorta
