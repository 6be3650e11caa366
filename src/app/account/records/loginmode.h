#pragma once
// The reply to a login or a registration.

#include "app/account/records/user.h"

namespace vorta {

struct LoginMode {
    std::optional<QString> accessToken;
    std::optional<User> user;
    std::optional<QString> tutorial;
    std::optional<QString> swoftDownload;
    std::optional<QString> affUrl;
    std::optional<QString> userLoginUrl;
    std::optional<QString> userBuy;
    std::optional<QString> userTicket;
    std::optional<QString> clashConfig;

    bool operator==(const LoginMode &) const = default;
};

}  // namespace vorta
