/*
 * Reads HTTP/1.x requests off a socket buffer, answers them and decodes their query strings.
 * RequestReader::read waits for the blank line that ends the head, parses the request line and
 * headers into an ApiRequest, and takes the body by chunked coding or Content-Length. Only then
 * does it remove those bytes from the buffer, so a partial request is parsed again from the start
 * on the next call. The ApiResponse factories build the replies that serializeResponse turns into
 * bytes.
 */
#include "httpmessage.h"

#include <QDateTime>
#include <QLocale>

#include <nlohmann/json.hpp>

#include "jsonutil.h"

namespace {

// 1 MiB: a buffer this large that still has no blank line is rejected as Bad instead of waiting
// for more.
constexpr int kMaxHeaderBytes = 1 << 20;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Example with plusIsSpace: "a%2Fb+c" gives "a/b c"; "%4" at the end or "%zz" returns false and
// leaves out partly filled.
bool percentDecode(const QByteArray &in, QByteArray &out, bool plusIsSpace)
{
    out.clear();
    for (int i = 0; i < in.size(); ++i) {
        char c = in.at(i);
        if (c == '%') {
            if (i + 2 >= in.size())
                return false;
            int high = hexValue(in.at(i + 1)), low = hexValue(in.at(i + 2));
            if (high < 0 || low < 0)
                return false;
            out += char(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

QByteArray ApiRequest::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool ApiRequest::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &entry : headers)
        if (entry.first == lowerName)
            return true;
    return false;
}

QByteArray ApiRequest::queryValue(const QByteArray &name) const
{
    // Example: "a=1&a=2&b" gives "1" for a and an empty value for b, the same result as for an
    // absent name; a pair whose key or value has a bad escape is skipped whole.
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty() || pair.contains(';'))
            continue;  // Go drops pairs with a semicolon
        int eq = pair.indexOf('=');
        QByteArray key, value;
        if (!percentDecode(eq < 0 ? pair : pair.left(eq), key, true))
            continue;
        if (!percentDecode(eq < 0 ? QByteArray() : pair.mid(eq + 1), value, true))
            continue;
        if (key == name)
            return value;
    }
    return {};
}

bool ApiRequest::keepAlive() const
{
    QByteArray connection = header("connection").toLower();
    // HTTP/1.0 closes unless the client asks for keep-alive; HTTP/1.1 stays open unless it says
    // close. Both are substring checks on the lower-cased header.
    if (http10)
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

RequestReader::Result RequestReader::read(QByteArray &buffer, ApiRequest &out)
{
    int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > kMaxHeaderBytes ? Result::Bad : Result::NeedMore;

    ApiRequest request;
    QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    QList<QByteArray> requestLine = lines.takeFirst().trimmed().split(' ');
    // Splitting on single spaces means a doubled space yields more than three parts and a Bad
    // result.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Result::Bad;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.http10 = requestLine[2] == "HTTP/1.0";
    int question = request.target.indexOf('?');
    request.rawPath = question < 0 ? request.target : request.target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
    // Absolute-form targets, such as a full URL, are rejected here.
    if (!request.rawPath.startsWith('/'))
        return Result::Bad;
    for (const QByteArray &line : lines) {
        int colon = line.indexOf(':');
        if (colon <= 0)
            return Result::Bad;
        request.headers.emplace_back(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }

    int bodyStart = headEnd + 4;
    int consumed = 0;
    // Chunked coding takes precedence over Content-Length; with neither, the body is empty and
    // nothing past the head is consumed.
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        bool complete = false;
        if (!decodeChunked(buffer, bodyStart, request.body, consumed, complete))
            return Result::Bad;
        if (!complete)
            return Result::NeedMore;
    } else if (request.hasHeader("content-length")) {
        bool ok = false;
        qint64 length = request.header("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return Result::Bad;
        if (buffer.size() - bodyStart < length)
            return Result::NeedMore;
        request.body = buffer.mid(bodyStart, int(length));
        consumed = int(length);
    }
    // The buffer and out change only on Ready, so Bad and NeedMore leave the caller's data as it
    // was.
    buffer.remove(0, bodyStart + consumed);
    out = std::move(request);
    return Result::Ready;
}

// Returns false only when a size line is not hex or overflows int; otherwise returns true and sets
// complete once the zero chunk and the trailers are in. Example for "3\r\nabc\r\n0\r\n\r\n" at
// start 0: size 3 gives body "abc" and pos 8, then size 0 moves pos to 11, where the empty line is
// found at once, so consumed is 13.
bool RequestReader::decodeChunked(const QByteArray &data, int start, QByteArray &body, int &consumed,
                                  bool &complete)
{
    int pos = start;
    body.clear();
    complete = false;
    while (true) {
        int lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return true;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        int semicolon = sizeText.indexOf(';');
        // Chunk extensions after ';' are ignored.
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        int size = sizeText.trimmed().toInt(&ok, 16);
        if (!ok || size < 0)
            return false;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers end with an empty line.
            int trailerEnd = data.indexOf("\r\n", pos);
            while (trailerEnd >= 0 && trailerEnd != pos) {
                pos = trailerEnd + 2;
                trailerEnd = data.indexOf("\r\n", pos);
            }
            if (trailerEnd < 0)
                return true;
            consumed = trailerEnd + 2 - start;
            complete = true;
            return true;
        }
        if (data.size() < pos + size + 2)
            return true;
        body += data.mid(pos, size);
        // Skips the chunk data and the two bytes that follow it.
        pos += size + 2;
    }
}

ApiResponse ApiResponse::json(int status, const QByteArray &encodedJson)
{
    ApiResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = encodedJson;
    return response;
}

// Goes through jsonutil::encode, so the body ends in a newline and has <, > and & escaped.
ApiResponse ApiResponse::message(int status, const std::string &text)
{
    return json(status, jsonutil::encode(nlohmann::ordered_json{{"message", text}}));
}

ApiResponse ApiResponse::noContent()
{
    ApiResponse response;
    response.status = 204;
    return response;
}

ApiResponse ApiResponse::notFoundPage()
{
    ApiResponse response;
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "404 page not found\n";
    response.extraHeaders.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Codes not listed still get a reason phrase, the word Status.
    default: return "Status";
    }
}

QByteArray httpDate()
{
    // The C locale keeps day and month names in English whatever the system locale is.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy hh:mm:ss").toLatin1() + " GMT";
}

QByteArray serializeResponse(const ApiResponse &response, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.extraHeaders)
        out += name + ": " + value + "\r\n";
    out += "Date: " + httpDate() + "\r\n";
    // 204 and 304 responses carry neither a Content-Length header nor a body, even when body is
    // set.
    if (response.status != 204 && response.status != 304)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (response.status != 204 && response.status != 304)
        out += response.body;
    return out;
}
