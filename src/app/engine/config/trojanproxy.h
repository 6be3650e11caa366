/*
 * Declares the trojan entry: BaseProxy's constructor plus a password and an optional sni, rendered
 * by TrojanProxy::toJson.
 */
#pragma once

#include "app/engine/config/baseproxy.h"

#include <optional>

namespace vorta {

class TrojanProxy : public BaseProxy {
public:
    using BaseProxy::BaseProxy;
    TrojanProxy(const TrojanProxy &) = default;
    TrojanProxy &operator=(const TrojanProxy &) = default;

    nlohmann::ordered_json toJson() const override;

    QString password;
    std::optional<QString> sni;
};

}  // namespace vorta
