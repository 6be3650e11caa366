#pragma once
// Reading single fields of a settings file: a key that is absent or holds another JSON type
// leaves the field as it was, so one bad key never costs the others.

#include <QString>
#include <limits>
#include <nlohmann/json.hpp>

namespace vorta::jsonfields {

inline void readText(const nlohmann::ordered_json &object, const char *key, QString &field)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        field = QString::fromStdString(it->get<std::string>());
}

inline void readInteger(const nlohmann::ordered_json &object, const char *key, qint64 &field)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            field = static_cast<qint64>(value);
    } else if (it->is_number_integer()) {
        field = it->get<std::int64_t>();
    }
}

inline void readBool(const nlohmann::ordered_json &object, const char *key, bool &field)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_boolean())
        field = it->get<bool>();
}

}  // namespace vorta::jsonfields
