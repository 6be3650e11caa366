#pragma once
// Credentials are masked before a reply goes to a log line.

#include <QString>
#include <nlohmann/json.hpp>

namespace vorta {

// A copy of `value` in which the values of "access_token", "passwd", "uuid", "clash_config",
// "account" and "email", at any depth (inside objects and arrays), are replaced by a mask.
nlohmann::ordered_json maskCredentials(const nlohmann::ordered_json &value);

// "d******@example.com" for "demo@example.com": enough to tell accounts apart in a log.
QString maskEmail(const QString &email);

}  // namespace vorta
