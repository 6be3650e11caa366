/*
 * Blocking HTTP helpers for the tests, built on Qt's event loop. waitUntil and settle spin a
 * nested loop so that sockets and timers keep making progress. rawRequest writes one request by
 * hand and polls until parseResponse finds a complete reply or the peer closes. authed only adds a
 * bearer header to rawRequest.
 */
#include "standin_core_http.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // pred is checked before the clock, so a condition that already holds succeeds even with a
    // zero timeout; otherwise it is polled about every 5 ms.
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        settle(5);
    }
    return true;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray RawResponse::header(const QByteArray &name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? QByteArray() : it->second;
}

namespace {

// Parses a complete response out of data; false while more is needed.
bool parseResponse(const QByteArray &data, bool closed, RawResponse &out)
{
    int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Lines are split on LF only; trimmed() then strips the trailing CR from names and values.
    QList<QByteArray> lines = data.left(end).split('\n');
    RawResponse response;
    response.status = lines.takeFirst().split(' ').value(1).toInt();
    for (const QByteArray &line : lines) {
        int colon = line.indexOf(':');
        response.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    QByteArray rest = data.mid(end + 4);
    // Without Content-Length, the body runs until close, except for 204 and 101 replies, which end
    // at the head. For example, a 200 with no length keeps waiting until closed is true.
    if (response.headers.count("content-length")) {
        int length = response.headers["content-length"].toInt();
        if (rest.size() < length)
            return false;
        response.body = rest.left(length);
    } else if (response.status != 204 && response.status != 101 && !closed) {
        return false;
    } else {
        response.body = rest;
    }
    out = response;
    return true;
}

}  // namespace

RawResponse rawRequest(int port, const QByteArray &method, const QByteArray &target, const HeaderList &headers,
                       const QByteArray &body, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {};
    QByteArray request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Connection: close is added unless the caller set its own, so a body without a length still
    // ends when the server closes.
    bool hasConnection = false;
    for (const auto &entry : headers)
        hasConnection = hasConnection || entry.first.toLower() == "connection";
    if (!hasConnection)
        request += "Connection: close\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    // PUT and PATCH always carry a length, which is 0 for an empty body.
    if (!body.isEmpty() || method == "PUT" || method == "PATCH")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);

    QByteArray data;
    RawResponse response;
    waitUntil([&] {
        data += socket.readAll();
        bool closed = socket.state() != QAbstractSocket::ConnectedState;
        // If the socket closes or time runs out before a full reply parses, response keeps status
        // 0.
        return parseResponse(data, closed, response) || closed;
    }, timeoutMs);
    return response;
}

RawResponse authed(int port, const QByteArray &secret, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body)
{
    return rawRequest(port, method, target, {{"Authorization", "Bearer " + secret}}, body);
}
