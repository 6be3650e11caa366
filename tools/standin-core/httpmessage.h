#pragma once

#include <utility>
#include <vector>

#include <QByteArray>

// One request to the REST controller, as read off the socket.
struct ApiRequest
{
    QByteArray method;
    QByteArray target;    // request-target as sent
    QByteArray rawPath;   // target without the query, still percent-encoded
    QByteArray rawQuery;  // without the '?'
    bool http10 = false;
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // names in lower case, values trimmed
    QByteArray body;

    // First value of a header; empty when absent.
    QByteArray header(const QByteArray &lowerName) const;
    bool hasHeader(const QByteArray &lowerName) const;
    // First value of a query parameter, decoded like Go's url.Query().Get.
    QByteArray queryValue(const QByteArray &name) const;
    bool keepAlive() const;
};

// Incremental HTTP/1.x request reader.
class RequestReader
{
public:
    enum class Result { NeedMore, Ready, Bad };

    // Consumes one complete request from the front of buffer when there is one.
    Result read(QByteArray &buffer, ApiRequest &out);

private:
    static bool decodeChunked(const QByteArray &data, int start, QByteArray &body, int &consumed, bool &complete);
};

struct ApiResponse
{
    int status = 200;
    QByteArray contentType;  // empty: no Content-Type header
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> extraHeaders;

    static ApiResponse json(int status, const QByteArray &encodedJson);
    static ApiResponse message(int status, const std::string &text);  // {"message": text}
    static ApiResponse noContent();
    static ApiResponse notFoundPage();
};

QByteArray reasonPhrase(int status);
QByteArray serializeResponse(const ApiResponse &response, bool keepAlive);
QByteArray httpDate();

// Decodes %XX (and '+' as a blank when plusIsSpace); false on a malformed escape.
bool percentDecode(const QByteArray &in, QByteArray &out, bool plusIsSpace);
