/*
 * Builds the wire form of a Response: an HTTP/1.1 status line whose phrase is looked up from the
 * status, an optional Content-Type, the caller's headers in order, a Content-Length taken from the
 * body's size, and Connection: close unless the framing keeps the connection.
 */
#include "http/response.h"

#include <QDateTime>
#include <QLocale>

namespace vorta::http {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    // Unlisted codes get a generic phrase: 299 becomes "HTTP/1.1 299 Status".
    default: return "Status";
    }
}

QByteArray httpDate()
{
    // The C locale keeps day and month names in English whatever the system locale is; the UTC
    // time is labelled GMT.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() +
           " GMT";
}

QByteArray serialize(const Response &response, Framing framing)
{
    // These statuses get neither Content-Length nor body, even when a body is set.
    const bool bodiless = (response.status >= 100 && response.status < 200) || response.status == 204 ||
                          response.status == 304;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (!bodiless)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!framing.keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    // HEAD keeps the Content-Length of the body it leaves out.
    if (!bodiless && !framing.headOnly)
        out += response.body;
    return out;
}

}  // namespace vorta::http
