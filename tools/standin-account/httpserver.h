#pragma once

#include "httpconnection.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

// Accepts connections on one address and hands every parsed request to a handler.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(HttpConnection::Handler handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;

private:
    void acceptPending();

    QTcpServer m_server;
    HttpConnection::Handler m_handler;
};
