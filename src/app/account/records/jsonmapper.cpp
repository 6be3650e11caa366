/*
 * Converts the account record structs to and from nlohmann ordered JSON by walking each record's
 * field table. Fields<T>::visit hands every field to a callback together with its JSON key. The
 * overloaded readField and writeField then choose the conversion by the field's optional type. A
 * nested User field goes through the same reader, and read, toJson and write are instantiated here
 * for the six record types only.
 */
#include "app/account/records/jsonmapper.h"

#include "app/account/records/jsonfields.h"
#include "app/base/jsonread.h"

#include <limits>

namespace vorta {

void initializeJsonMapper() {}

namespace jsonmapper {

using Json = nlohmann::ordered_json;

// nlohmann's type_name names the kind in one word, such as "object", "string" or "null". Integers
// and floats both give "number", which is why readField reports fractions itself.
QString kindName(const Json &value)
{
    return QString::fromLatin1(value.type_name());
}

namespace {

// Each returns an empty text on success, else why the value does not fit. Values are never
// quoted in the reason: some fields hold passwords.
QString readField(const Json &value, std::optional<qint64> &out)
{
    // Only integers that fit qint64 are kept; an empty result from jsonread::integerOf becomes the
    // out-of-range reason.
    if (value.is_number_integer()) {
        const std::optional<qint64> number = jsonread::integerOf(value);
        if (!number)
            return QStringLiteral("an integer out of range");
        out = *number;
        return {};
    }
    // Numeric text is accepted: "443" gives 443, while "", "4.5" or "12ab" fail toLongLong and
    // fail the read.
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        if (!ok)
            return QStringLiteral("a text that is not an integer");
        out = number;
        return {};
    }
    // A float is refused even when it is whole, so 443.0 does not fill an integer field.
    if (value.is_number_float())
        return QStringLiteral("a fractional number");
    return QStringLiteral("a value of kind %1").arg(kindName(value));
}

QString readField(const Json &value, std::optional<QString> &out)
{
    if (!value.is_string())
        return QStringLiteral("a value of kind %1").arg(kindName(value));
    out = QString::fromStdString(value.get<std::string>());
    return {};
}

QString readField(const Json &value, std::optional<Json> &out)
{
    out = value;
    return {};
}

template <typename T>
Result<std::optional<T>> readRecord(const Json &value);

// The nested read's whole message becomes the reason, so its "Cannot read ..." sits inside the
// outer record's message. The object check above means the nested result is never the empty
// no-record case.
QString readField(const Json &value, std::optional<User> &out)
{
    if (!value.is_object())
        return QStringLiteral("a value of kind %1").arg(kindName(value));
    auto user = readRecord<User>(value);
    if (!user)
        return user.error().message;
    out = std::move(*user.value());
    return {};
}

QString expectedKind(const std::optional<qint64> &) { return QStringLiteral("an integer"); }
QString expectedKind(const std::optional<QString> &) { return QStringLiteral("a text"); }
QString expectedKind(const std::optional<Json> &) { return QStringLiteral("any value"); }
QString expectedKind(const std::optional<User> &) { return QStringLiteral("an object"); }

Error mappingError(const char *record, const QString &why)
{
    return Error::general(QStringLiteral("Cannot read %1: %2").arg(QLatin1String(record), why));
}

// Null gives success with no record. In an object, missing keys, null values and keys the table
// does not list leave fields unset. Only the first failing field is reported, e.g. an integer
// field given 4.5 yields "<key>" must be an integer, got a fractional number.
template <typename T>
Result<std::optional<T>> readRecord(const Json &value)
{
    if (value.is_null())
        return std::optional<T>{};
    if (!value.is_object())
        return mappingError(Fields<T>::name, QStringLiteral("expected a JSON object, got %1").arg(kindName(value)));
    T record{};
    QString failure;
    Fields<T>::visit(record, [&](const char *key, auto &field) {
        if (!failure.isEmpty())
            return;
        const auto it = value.find(key);
        if (it == value.end() || it->is_null())
            return;
        const QString why = readField(*it, field);
        if (!why.isEmpty())
            failure = QStringLiteral("\"%1\" must be %2, got %3").arg(QLatin1String(key), expectedKind(field), why);
    });
    if (!failure.isEmpty())
        return mappingError(Fields<T>::name, failure);
    return std::optional<T>(std::move(record));
}

// An empty field is written as JSON null, so every key appears in the output.
Json writeField(const std::optional<qint64> &v) { return v ? Json(*v) : Json(); }
Json writeField(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); }
Json writeField(const std::optional<Json> &v) { return v ? *v : Json(); }
Json writeField(const std::optional<User> &v) { return v ? toJson(*v) : Json(); }

}  // namespace

template <typename T>
Result<std::optional<T>> read(const Json &value)
{
    return readRecord<T>(value);
}

template <typename T>
Result<std::optional<T>> read(const QByteArray &utf8Text)
{
    // With exceptions off, bad or empty input gives a discarded value instead of a throw.
    const Json value = Json::parse(utf8Text.constBegin(), utf8Text.constEnd(), nullptr, false);
    if (value.is_discarded())
        // The parser's own message quotes the text around the fault; the text may hold a password.
        return mappingError(Fields<T>::name, QStringLiteral("the text is not valid JSON"));
    return readRecord<T>(value);
}

template <typename T>
Result<std::optional<T>> read(const QString &text)
{
    return read<T>(text.toUtf8());
}

template <typename T>
Json toJson(const T &record)
{
    Json object = Json::object();
    // ordered_json keeps insertion order, so keys come out in the table's order.
    Fields<T>::visit(record, [&](const char *key, const auto &field) { object[key] = writeField(field); });
    return object;
}

template <typename T>
QString write(const T &record)
{
    // One space per level, non-ASCII left unescaped, and invalid UTF-8 replaced by U+FFFD rather
    // than throwing.
    return QString::fromStdString(toJson(record).dump(1, ' ', false, Json::error_handler_t::replace));
}

// The templates are defined only in this file, so each record type needs this explicit
// instantiation to link.
#define VORTA_JSON_RECORD(T)                                          \
    template Result<std::optional<T>> read<T>(const Json &);          \
    template Result<std::optional<T>> read<T>(const QString &);       \
    template Result<std::optional<T>> read<T>(const QByteArray &);    \
    template Json toJson<T>(const T &);                               \
    template QString write<T>(const T &);

VORTA_JSON_RECORD(NodeMode)
VORTA_JSON_RECORD(User)
VORTA_JSON_RECORD(LoginMode)
VORTA_JSON_RECORD(SysConfig)
VORTA_JSON_RECORD(UpdateVersion)
VORTA_JSON_RECORD(LocalUser)

#undef VORTA_JSON_RECORD

}  // namespace jsonmapper
}  // namespace vorta
