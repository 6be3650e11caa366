/*
 * Sets up the JSON or text HTTP responses the service sends. It also decodes request paths, words
 * the answers to refused requests, and adds the Server and keep-alive headers before serializing.
 */
#include "httpmessage.h"

#include <QUrl>

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    // The content type stays the JSON default set by the constructor.
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::text(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = body;
    return r;
}

QString decodedPath(const HttpRequest &request)
{
    // Decoding happens after splitting, so an encoded %2F becomes a slash in the returned path.
    return QUrl::fromPercentEncoding(request.path);
}

QByteArray refusalText(const vorta::http::ReadError &error)
{
    using Reason = vorta::http::ReadError::Reason;
    switch (error.reason) {
    case Reason::HeadTooLarge: return "request head too large";
    case Reason::BadLineEnd: return "line not terminated by CRLF";
    case Reason::ControlCharacter: return "stray control character in request head";
    case Reason::MalformedRequestLine: return "malformed request line";
    case Reason::MalformedMethod: return "malformed method";
    case Reason::TargetNotAbsolute: return "request target must be an absolute path";
    case Reason::UnsupportedVersion: return "unsupported HTTP version";
    case Reason::FoldedHeader: return "folded header lines are not accepted";
    case Reason::MalformedHeader: return "malformed header line";
    // Names the offending header; a second Host line gives "duplicate Host header".
    case Reason::DuplicateHeader: return "duplicate " + error.header + " header";
    case Reason::ConflictingContentLength: return "conflicting Content-Length headers";
    case Reason::MissingHost: return "missing host header";
    case Reason::TransferEncodingRefused: return "transfer encodings are not supported; send Content-Length";
    case Reason::MalformedContentLength: return "malformed Content-Length";
    case Reason::BodyTooLarge: return "request body too large";
    default: return "malformed request";
    }
}

QByteArray serializeResponse(const HttpResponse &response, bool keepAlive, bool headOnly)
{
    vorta::http::Response out = response;
    // Server comes first, ahead of the handler's own headers.
    out.headers.prepend(qMakePair(QByteArray("Server"), QByteArray("standin-account")));
    if (keepAlive)
        out.headers.emplace_back("Connection", "keep-alive");
    return vorta::http::serialize(out, {.keepAlive = keepAlive, .headOnly = headOnly});
}
