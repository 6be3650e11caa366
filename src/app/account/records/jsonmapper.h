#pragma once
// Reading and writing the six account records as JSON.
//
// Reading: a null input gives no record; anything but an object, or a field value of the wrong
// type, fails the whole read with a mapping error naming the record. Missing keys, null values
// and unknown keys are fine. Integer fields also take a numeric text ("443").
// Writing: every field in declaration order under its JSON key, absent ones as null, indented by
// one blank per level. Writing and reading back gives an equal record.

#include "app/base/result.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vorta {

// Kept for the start-up sequence: the mapping is table-driven and needs no registration.
void initializeJsonMapper();

namespace jsonmapper {

// Record types handled here: NodeMode, User, LoginMode, SysConfig, UpdateVersion, LocalUser.
template <typename T>
Result<std::optional<T>> read(const nlohmann::ordered_json &value);
template <typename T>
Result<std::optional<T>> read(const QString &text);
template <typename T>
Result<std::optional<T>> read(const QByteArray &utf8Text);

template <typename T>
nlohmann::ordered_json toJson(const T &record);
template <typename T>
QString write(const T &record);

// The name of a JSON value's kind, as used in error messages ("object", "array", "string", ...).
QString kindName(const nlohmann::ordered_json &value);

}  // namespace jsonmapper
}  // namespace vorta
