#include "app/base/credentialmask.h"

#include <array>
#include <string_view>

namespace vorta {

namespace {
constexpr std::array<std::string_view, 3> kSecretKeys = {"access_token", "passwd", "uuid"};
constexpr const char *kMask = "******";

bool isSecretKey(const std::string &key)
{
    for (const auto secret : kSecretKeys) {
        if (key == secret)
            return true;
    }
    return false;
}
}  // namespace

nlohmann::ordered_json maskCredentials(const nlohmann::ordered_json &value)
{
    if (value.is_object()) {
        nlohmann::ordered_json masked = nlohmann::ordered_json::object();
        for (const auto &[key, member] : value.items())
            masked[key] = isSecretKey(key) && !member.is_null() ? nlohmann::ordered_json(kMask) : maskCredentials(member);
        return masked;
    }
    if (value.is_array()) {
        nlohmann::ordered_json masked = nlohmann::ordered_json::array();
        for (const auto &element : value)
            masked.push_back(maskCredentials(element));
        return masked;
    }
    return value;
}

}  // namespace vorta
