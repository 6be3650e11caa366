/*
 * Holds the account as the service reports it. The qint64 fields accept JSON integers or numeric
 * text, and the text fields accept only JSON strings. The four ordered_json fields take any JSON
 * value and are written back unchanged. The defaulted == compares every field, empty ones
 * included.
 */
#pragma once
// The account record. `password` and `uuid` are never shown or logged.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vorta {

struct User {
    std::optional<qint64> id;
    std::optional<QString> nickname;
    std::optional<QString> account;
    std::optional<qint64> port;
    std::optional<QString> password;  // JSON key "passwd"
    std::optional<QString> uuid;
    std::optional<qint64> transferEnable;
    std::optional<QString> unusedTraffic;
    std::optional<qint64> u;
    std::optional<qint64> d;
    std::optional<qint64> t;
    std::optional<qint64> enable;
    std::optional<qint64> speedLimit;
    std::optional<qint64> credit;
    std::optional<QString> expiredAt;
    std::optional<nlohmann::ordered_json> banTime;
    std::optional<QString> level;
    std::optional<nlohmann::ordered_json> group;
    std::optional<qint64> lastLogin;
    std::optional<nlohmann::ordered_json> resetTime;
    std::optional<qint64> inviteNum;
    std::optional<nlohmann::ordered_json> userGroupId;
    std::optional<qint64> status;
    std::optional<QString> code;

    bool operator==(const User &) const = default;
};

}  // namespace vorta
