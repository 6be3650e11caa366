#include "envelope.h"

using nlohmann::ordered_json;

// Compact output with non-ASCII left as UTF-8. Invalid UTF-8 is replaced with U+FFFD instead of
// throwing.
QByteArray dumpJson(const ordered_json &value)
{
    return QByteArray::fromStdString(
        value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

HttpResponse envelope(int ret, const ordered_json &data, const QString &msg)
{
    const ordered_json body{{"ret", ret}, {"data", data}, {"msg", msg.toStdString()}};
    return HttpResponse::json(200, dumpJson(body));
}

HttpResponse success(const ordered_json &data, const QString &msg)
{
    return envelope(1, data, msg);
}

HttpResponse refusal(int ret, const QString &msg)
{
    // Refusals send data as JSON null.
    return envelope(ret, nullptr, msg);
}

HttpResponse httpError(int status, const QString &reason)
{
    // Unlike envelope, this one carries the real HTTP status.
    return HttpResponse::json(status, dumpJson(ordered_json{{"error", reason.toStdString()}}));
}
