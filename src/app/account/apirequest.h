#pragma once
// One account-service request as the client's steps see it: the endpoint it goes to, the path,
// the query and the JSON body. Failover resends the same request with another base URL.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

namespace vorta {

struct ApiRequest {
    QByteArray method = "GET";
    QString baseUrl;
    QString path;                                  // may carry a query of its own
    nlohmann::ordered_json queryParameters = nlohmann::ordered_json::object();
    std::optional<nlohmann::ordered_json> body;    // sent as JSON
    QList<QPair<QByteArray, QByteArray>> headers;

    void setHeader(const QByteArray &name, const QByteArray &value);
    bool hasHeader(const QByteArray &name) const;

    // Base URL + path, with the query parameters percent-encoded and appended.
    QUrl url() const;
};

}  // namespace vorta
