#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <QByteArray>

// Spins the event loop until pred() holds or the time is up.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs);
// Spins the event loop for a while.
void settle(int ms);

struct RawResponse
{
    int status = 0;                            // 0: no answer at all
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// One HTTP/1.1 exchange on a fresh loopback connection, headers sent exactly as given.
RawResponse rawRequest(int port, const QByteArray &method, const QByteArray &target, const HeaderList &headers = {},
                       const QByteArray &body = {}, int timeoutMs = 5000);

// Shorthand with "Authorization: Bearer <secret>".
RawResponse authed(int port, const QByteArray &secret, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body = {});
