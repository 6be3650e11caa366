#pragma once
// Credentials are masked before a reply goes to a log line.

#include <nlohmann/json.hpp>

namespace vorta {

// A copy of `value` in which the values of "access_token", "passwd" and "uuid", at any depth
// (inside objects and arrays), are replaced by a mask.
nlohmann::ordered_json maskCredentials(const nlohmann::ordered_json &value);

}  // namespace vorta
