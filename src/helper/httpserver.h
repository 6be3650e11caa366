#pragma once
// A small HTTP/1.1 server on the loopback address: one request per connection, answered by an
// asynchronous handler, then the connection is closed. The caller is identified when its
// connection is accepted; slow or broken clients are cut off, and at most kMaxConnections are
// open at a time, so a burst of connections can neither exhaust our descriptors nor stop us
// accepting.

#include "app/base/result.h"
#include "app/platform/peercredentials.h"
#include "helper/httpmessage.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace vorta::service {

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
    // Asked once per accepted connection: the caller's uid (none where the platform cannot tell),
    // or the reason it is refused, which is sent at once as a 403.
    using CallerCheck = std::function<Result<std::optional<uint>>(const TcpEndpoint &peer, const TcpEndpoint &local)>;

    static constexpr int kMaxConnections = 32;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);

    void setCallerCheck(CallerCheck check) { m_callerCheck = std::move(check); }
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept();
    void track(QTcpSocket *socket);
    void resumeAccepting();
    void receive(QTcpSocket *socket);
    QCoro::Task<void> respond(QTcpSocket *socket, HttpRequest request);
    static void reply(QTcpSocket *socket, const HttpResponse &response);

    Handler m_handler;
    CallerCheck m_callerCheck;
    QTcpServer m_server;
    int m_open = 0;
    bool m_acceptPaused = false;   // after the system refused us a descriptor
    bool m_acceptFailing = false;  // the "accepting failed" line is written once per episode
    bool m_full = false;  // the "too many connections" line is written once per episode
};

}  // namespace vorta::service
