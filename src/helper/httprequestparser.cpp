/*
 * Parses one HTTP/1.1 request from a growing receive buffer and stops at the first rule the
 * request breaks. parse returns one of three results: Incomplete, so the caller waits for more
 * bytes; Complete, with the request stored for request(); or Failed, after fail has recorded a
 * status and message for errorStatus and errorMessage.
 */
#include "helper/httprequestparser.h"

namespace vorta::service {

HttpRequestParser::State HttpRequestParser::fail(int status, const QString &message)
{
    m_errorStatus = status;
    m_errorMessage = message;
    return State::Failed;
}

HttpRequestParser::State HttpRequestParser::parse(const QByteArray &received)
{
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // With no blank line yet, a buffer over 16 KiB can never yield an acceptable head, so it
        // fails with 431 instead of waiting.
        if (received.size() > kMaxHeaderBytes)
            return fail(431, QStringLiteral("request header too large"));
        return State::Incomplete;
    }
    if (headerEnd > kMaxHeaderBytes)
        return fail(431, QStringLiteral("request header too large"));

    HttpRequest request;
    // Splitting on '\n' and trimming each line removes the '\r' of CRLF endings. The final blank
    // line lies at headerEnd and is not included.
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // The request line needs three fields separated by single spaces. "GET /status?x=1 HTTP/1.1"
    // passes and gives the path "/status", while a double space or an absolute URL is refused with
    // 400.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || requestLine[0].isEmpty() ||
        !requestLine[1].startsWith('/'))
        return fail(400, QStringLiteral("malformed request line"));
    request.method = requestLine[0];
    request.path = requestLine[1];
    const qsizetype query = request.path.indexOf('?');
    if (query >= 0)
        request.path.truncate(query);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return fail(400, QStringLiteral("malformed header line"));
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated Content-Length headers are accepted only when their values are equal.
        if (request.headers.contains(name) && name == "content-length" && request.headers.value(name) != value)
            return fail(400, QStringLiteral("conflicting Content-Length headers"));
        request.headers.insert(name, value);
    }

    // Any Transfer-Encoding header, chunked or not, is answered with 501.
    if (request.hasHeader("transfer-encoding"))
        return fail(501, QStringLiteral("chunked request bodies are not supported"));
    qint64 length = 0;
    if (request.hasHeader("content-length")) {
        bool ok = false;
        const QByteArray text = request.headers.value("content-length");
        length = text.toLongLong(&ok);
        // toLongLong accepts a leading '+', so that sign is rejected separately; "-1", "12a" and
        // "+5" all fail.
        if (!ok || length < 0 || text.startsWith('+'))
            return fail(400, QStringLiteral("malformed Content-Length"));
    }
    if (length > kMaxBodyBytes)
        return fail(413, QStringLiteral("request body too large"));
    const qsizetype bodyStart = headerEnd + 4;
    // A Content-Length of 5 with three body bytes received returns Incomplete. Bytes past the
    // stated length are ignored.
    if (received.size() - bodyStart < length)
        return State::Incomplete;
    request.body = received.mid(bodyStart, length);
    m_request = std::move(request);
    return State::Complete;
}

}  // namespace vorta::service
