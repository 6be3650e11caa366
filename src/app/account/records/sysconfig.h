#pragma once
// Web links configured by the account service.

#include <QString>
#include <optional>

namespace vorta {

struct SysConfig {
    std::optional<QString> affUrl;
    std::optional<QString> userLoginUrl;
    std::optional<QString> userLoginUrlKe;
    std::optional<QString> userBuy;
    std::optional<QString> userTicket;
    std::optional<QString> userReg;
    std::optional<QString> userReset;
    std::optional<QString> userTutorial;
    std::optional<QString> userProfile;  // JSON key "user_rofile"
    std::optional<QString> userDownload;
    std::optional<qint64> tag;

    bool operator==(const SysConfig &) const = default;
};

}  // namespace vorta
