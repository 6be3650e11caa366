#pragma once
// One HTTP/1.1 request as the service receives it, and the reply it sends.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

namespace vorta::service {

struct HttpRequest {
    QByteArray method;
    QByteArray path;                      // without the query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    quint16 peerPort = 0;
    quint16 localPort = 0;

    bool hasHeader(const QByteArray &lowerName) const { return headers.contains(lowerName); }
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // A JSON reply {"code": code, "msg": message}.
    static HttpResponse result(int status, int code, const QString &message);
    QByteArray serialize() const;
};

}  // namespace vorta::service
