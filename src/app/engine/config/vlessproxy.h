#pragma once

#include "app/engine/config/baseproxy.h"

#include <optional>

namespace vorta {

// A VLESS entry over TCP with XTLS vision flow and REALITY.
class VlessProxy : public BaseProxy {
public:
    using BaseProxy::BaseProxy;
    VlessProxy(const VlessProxy &) = default;
    VlessProxy &operator=(const VlessProxy &) = default;

    nlohmann::ordered_json toJson() const override;

    QString uuid;
    std::optional<QString> servername;
    // REALITY's public key; absent gives "reality-opts: {public-key: null}".
    std::optional<QString> publicKey;
};

}  // namespace vorta
