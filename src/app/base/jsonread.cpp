/*
 * Implements the strict readers: each looks up a key in an object, checks its JSON type, and on
 * any mismatch throws JsonReadError with a message naming where, the key, the expected type and
 * the type found. typeName supplies the wording of that found type, so messages read like
 * connections[3]: "port" must be an integer, not a text.
 */
#include "app/base/jsonread.h"

#include <limits>

namespace vorta::jsonread {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw JsonReadError(text.toStdString());
}

[[noreturn]] void wrongType(const char *key, const QString &where, const char *expected, const json &value)
{
    fail(QStringLiteral("%1: \"%2\" must be %3, not %4")
             .arg(where, QString::fromLatin1(key), QString::fromLatin1(expected), typeName(value)));
}

}  // namespace

QString typeName(const json &value)
{
    switch (value.type()) {
    case json::value_t::null: return QStringLiteral("null");
    case json::value_t::object: return QStringLiteral("an object");
    case json::value_t::array: return QStringLiteral("an array");
    case json::value_t::string: return QStringLiteral("a text");
    case json::value_t::boolean: return QStringLiteral("a boolean");
    // Signed and unsigned integers share one word, since integerOf accepts both.
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return QStringLiteral("an integer");
    case json::value_t::number_float: return QStringLiteral("a fraction");
    default: return QStringLiteral("an unknown value");
    }
}

void requireObject(const json &value, const QString &where)
{
    if (!value.is_object())
        fail(QStringLiteral("%1 must be an object, not %2").arg(where, typeName(value)));
}

// On a value that is not an object, find returns end(), so the key is reported as missing rather
// than failing on the type.
const json &requireKey(const json &object, const char *key, const QString &where)
{
    const auto it = object.find(key);
    if (it == object.end())
        fail(QStringLiteral("%1: key \"%2\" is missing").arg(where, QString::fromLatin1(key)));
    return *it;
}

qint64 requireInt(const json &object, const char *key, const QString &where)
{
    const json &value = requireKey(object, key, where);
    // A float such as 3.0, or an unsigned number above the qint64 maximum, is not an integer here
    // and is reported as the wrong type.
    if (const std::optional<qint64> number = integerOf(value))
        return *number;
    // wrongType never returns, so control cannot fall off the end here.
    wrongType(key, where, "an integer", value);
}

qint64 optionalInt(const json &object, const char *key, const QString &where, qint64 fallback)
{
    // Only an absent key takes the fallback; a present null or text still throws.
    if (!object.contains(key))
        return fallback;
    return requireInt(object, key, where);
}

bool requireBool(const json &object, const char *key, const QString &where)
{
    const json &value = requireKey(object, key, where);
    if (!value.is_boolean())
        wrongType(key, where, "a boolean", value);
    return value.get<bool>();
}

QString requireText(const json &object, const char *key, const QString &where)
{
    const json &value = requireKey(object, key, where);
    if (!value.is_string())
        wrongType(key, where, "a text", value);
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QStringList requireTextList(const json &object, const char *key, const QString &where)
{
    const json &value = requireKey(object, key, where);
    if (!value.is_array())
        wrongType(key, where, "an array of texts", value);
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const json &item : value) {
        // A single non-text item fails the whole list.
        if (!item.is_string())
            wrongType(key, where, "an array of texts", value);
        list << QString::fromStdString(item.get_ref<const std::string &>());
    }
    return list;
}

}  // namespace vorta::jsonread
