/*
 * Declares the shadowsocks entry: BaseProxy's constructor plus password and cipher, rendered by
 * SSProxy::toJson.
 */
#pragma once

#include "app/engine/config/baseproxy.h"

namespace vorta {

// A shadowsocks entry.
class SSProxy : public BaseProxy {
public:
    using BaseProxy::BaseProxy;
    SSProxy(const SSProxy &) = default;
    SSProxy &operator=(const SSProxy &) = default;

    nlohmann::ordered_json toJson() const override;

    QString password;
    QString cipher;
};

}  // namespace vorta
