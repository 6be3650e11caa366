/*
 * Wraps a QTcpServer and turns each accepted socket into an HttpConnection that is parented to
 * this server and given the handler.
 */
#include "httpserver.h"

#include <QTcpSocket>

HttpServer::HttpServer(HttpConnection::Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server.serverPort();
}

QString HttpServer::errorString() const
{
    return m_server.errorString();
}

void HttpServer::acceptPending()
{
    // Drains the whole pending queue, since one newConnection signal can cover several sockets.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new HttpConnection(socket, m_handler, this);
}
