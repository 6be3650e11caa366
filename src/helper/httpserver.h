#pragma once
// A small HTTP/1.1 server on the loopback address: one request per connection, answered by an
// asynchronous handler, then the connection is closed. Slow or broken clients are cut off.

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

    explicit HttpServer(Handler handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept();
    void receive(QTcpSocket *socket);
    QCoro::Task<void> respond(QTcpSocket *socket, HttpRequest request);
    static void reply(QTcpSocket *socket, const HttpResponse &response);

    Handler m_handler;
    QTcpServer m_server;
};

}  // namespace vorta::service
