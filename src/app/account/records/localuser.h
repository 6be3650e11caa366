#pragma once
// The credentials of the last successful login; kept only in the secure credential store.

#include <QString>
#include <optional>

namespace vorta {

struct LocalUser {
    std::optional<QString> email;
    std::optional<QString> password;
    std::optional<QString> accessToken;

    bool operator==(const LocalUser &) const = default;
};

}  // namespace vorta
