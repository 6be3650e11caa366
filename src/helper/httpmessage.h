#pragma once
// One HTTP/1.1 request as the service receives it, and the reply it sends.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <optional>

namespace vorta::service {

struct HttpRequest {
    QByteArray method;
    QByteArray path;                      // without the query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    std::optional<uint> callerUid;        // who connected, where the platform can tell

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
