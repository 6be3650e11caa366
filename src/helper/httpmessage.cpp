/*
 * Builds the service's JSON replies and the text given to requests that the HTTP reader refuses.
 * The HTTP status and the JSON code are independent: result(403, 1, m) sends status 403 with code
 * 1 in the body.
 */
#include "helper/httpmessage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorta::service {

HttpResponse HttpResponse::result(int status, int code, const QString &message)
{
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("msg"), message}})
                        .toJson(QJsonDocument::Compact);
    return response;
}

QString refusalMessage(const http::ReadError &error)
{
    using Reason = http::ReadError::Reason;
    switch (error.reason) {
    case Reason::HeadTooLarge: return QStringLiteral("request header too large");
    // A request line that cannot be split and a target that is not absolute get the same message.
    case Reason::MalformedRequestLine:
    case Reason::TargetNotAbsolute: return QStringLiteral("malformed request line");
    case Reason::MalformedHeader: return QStringLiteral("malformed header line");
    case Reason::ConflictingContentLength: return QStringLiteral("conflicting Content-Length headers");
    case Reason::TransferEncodingRefused: return QStringLiteral("chunked request bodies are not supported");
    case Reason::MalformedContentLength: return QStringLiteral("malformed Content-Length");
    case Reason::BodyTooLarge: return QStringLiteral("request body too large");
    // Any other reason falls back to a generic text. This function supplies text only; the status
    // travels in the error itself.
    default: return QStringLiteral("malformed request");
    }
}

}  // namespace vorta::service
