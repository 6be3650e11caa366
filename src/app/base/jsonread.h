#pragma once
// Strict readers for the core's JSON replies: a required key must be there with the right type.
// They throw JsonReadError, which the records' fromJson turn into a Result at their top.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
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

}  // namespace vorta::jsonread
