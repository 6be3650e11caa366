#pragma once
// An HTTP/1.1 answer and its wire form.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vorta::http {

struct Response {
    int status = 200;
    QByteArray contentType;                       // empty: no Content-Type header
    QList<QPair<QByteArray, QByteArray>> headers;  // written in this order, after Content-Type
    QByteArray body;
};

struct Framing {
    bool keepAlive = false;  // otherwise "Connection: close" is sent
    bool headOnly = false;   // the answer to a HEAD: Content-Length stays, the body goes
};

QByteArray reasonPhrase(int status);
// The current time in the form of a Date header.
QByteArray httpDate();
// Status line, headers, Content-Length (not for 1xx, 204 and 304, which carry no body), then
// the body.
QByteArray serialize(const Response &response, Framing framing);

}  // namespace vorta::http
