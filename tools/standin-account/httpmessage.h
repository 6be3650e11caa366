#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One parsed HTTP request, detached from the socket it came from.
struct HttpRequest
{
    QByteArray method;
    QString path;         // percent-decoded path, without the query
    QByteArray rawQuery;  // as sent, without the '?'
    bool hasQuery = false;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
    QByteArray body;

    bool hasHeader(const QByteArray &lowerName) const;
    QByteArray header(const QByteArray &lowerName) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse text(int status, const QByteArray &body);
};

QByteArray httpReasonPhrase(int status);

// Full wire form of a response; HEAD replies keep Content-Length but drop the body.
QByteArray serializeResponse(const HttpResponse &response, bool keepAlive, bool headOnly);
