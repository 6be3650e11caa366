#pragma once
// One HTTP/1.x request as read off a connection, detached from it.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vorta::http {

struct Request {
    QByteArray method;
    QByteArray target;  // the request-target as sent
    QByteArray path;    // the target without the query, still percent-encoded
    QByteArray query;   // the query as sent, without the '?'
    bool hasQuery = false;
    bool http10 = false;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent, names in lower case
    QByteArray body;                                // chunked bodies arrive decoded

    bool hasHeader(const QByteArray &lowerName) const;
    // The first value of a header; empty when absent.
    QByteArray header(const QByteArray &lowerName) const;
    // Whether the peer expects the connection to stay open after the answer.
    bool keepAlive() const;
};

}  // namespace vorta::http
