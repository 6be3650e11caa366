/*
 * Builds masked copies for logging: maskCredentials walks objects and arrays recursively,
 * replacing the value of any secret key with a fixed mask, and maskEmail keeps only the first
 * letter and the domain.
 */
#include "app/base/credentialmask.h"

#include <array>
#include <string_view>

namespace vorta {

namespace {
// "clash_config" is the subscription address, which carries the subscription key; "account" and
// "email" hold the user's e-mail address.
constexpr std::array<std::string_view, 6> kSecretKeys = {"access_token", "passwd", "uuid",
                                                         "clash_config", "account", "email"};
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
        // A null secret stays null, so the log still shows it was unset; a secret holding an
        // object or array is masked whole rather than walked.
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

QString maskEmail(const QString &email)
{
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    // No '@', or '@' as the first character, gives the bare mask: "alice" and "@host" both become
    // "******".
    if (at <= 0)
        return QString::fromLatin1(kMask);
    return email.left(1) + QString::fromLatin1(kMask) + email.mid(at);
}

}  // namespace vorta
