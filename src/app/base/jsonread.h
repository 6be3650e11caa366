#pragma once
// The client's JSON readers, one set for every JSON it reads:
// - strict readers for replies (the core's): a required key must be there with the right type.
//   They throw JsonReadError, which the records' fromJson turn into a Result at their top;
// - lenient field readers for settings files: a key that is absent or holds another JSON type
//   leaves the field as it was, so one bad key never costs the others;
// - integerOf, the one rule for what counts as an integer that fits a qint64 (the account
//   records read their integers through it too).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace vorta::jsonread {

class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using json = nlohmann::json;

// `where` names the object in errors, e.g. "connections[3].metadata".
const json &requireKey(const json &object, const char *key, const QString &where);
void requireObject(const json &value, const QString &where);
qint64 requireInt(const json &object, const char *key, const QString &where);
qint64 optionalInt(const json &object, const char *key, const QString &where, qint64 fallback);
bool requireBool(const json &object, const char *key, const QString &where);
QString requireText(const json &object, const char *key, const QString &where);
QStringList requireTextList(const json &object, const char *key, const QString &where);

QString typeName(const json &value);

// The value as a qint64 when it is a JSON integer that fits; nothing otherwise.
template <typename Json>
std::optional<qint64> integerOf(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.template get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer())
        return value.template get<std::int64_t>();
    return std::nullopt;
}

// ---- lenient field readers ----

template <typename Json>
void readText(const Json &object, const char *key, QString &field)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        field = QString::fromStdString(it->template get<std::string>());
}

template <typename Json>
void readInteger(const Json &object, const char *key, qint64 &field)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (const std::optional<qint64> number = integerOf(*it))
        field = *number;
}

template <typename Json>
void readBool(const Json &object, const char *key, bool &field)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_boolean())
        field = it->template get<bool>();
}

}  // namespace vorta::jsonread
