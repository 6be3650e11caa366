/*
 * Parses a reply body into an Envelope, checking only the types of "ret" and "msg". "data" is kept
 * as whatever JSON value it is. Every problem comes back as a text, not an exception.
 */
#include "app/account/envelope.h"

#include <limits>

namespace vorta {

using Json = nlohmann::ordered_json;

namespace {
const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // A key set to null counts as missing, so its optional field stays empty.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}
}  // namespace

std::variant<Envelope, QString> readEnvelope(const QByteArray &body)
{
    Envelope envelope;
    // With exceptions off, invalid JSON yields a discarded value instead of throwing parse_error.
    envelope.body = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (envelope.body.is_discarded())
        return QStringLiteral("reply body is not JSON");
    if (!envelope.body.is_object())
        return QStringLiteral("reply body is a JSON %1, not an object").arg(QString::fromLatin1(envelope.body.type_name()));
    if (const Json *ret = present(envelope.body, "ret")) {
        // Floats, and unsigned values above the largest qint64 such as 2^63, are refused because
        // they do not fit the qint64 field.
        if (!ret->is_number_integer() ||
            (ret->is_number_unsigned() && ret->get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
            return QStringLiteral("\"ret\" is not an integer");
        envelope.ret = ret->get<qint64>();
    }
    if (const Json *msg = present(envelope.body, "msg")) {
        if (!msg->is_string())
            return QStringLiteral("\"msg\" is not a text");
        envelope.msg = QString::fromStdString(msg->get<std::string>());
    }
    if (const Json *data = present(envelope.body, "data"))
        envelope.data = *data;
    return envelope;
}

}  // namespace vorta
