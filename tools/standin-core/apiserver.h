#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QTcpServer>

#include "apirouter.h"
#include "apimessage.h"
#include "http/requestreader.h"

// The REST controller's listener. It binds 127.0.0.1 only, whatever host the address names.
class ApiServer : public QObject
{
    Q_OBJECT

public:
    ApiServer(ApiRouter &router, ConnectionTracker &tracker, QObject *parent = nullptr);

    // Logs "RESTful API listening at: ..." or the listen error; the core keeps running either way.
    bool listen(const std::string &address);
    void close();

private:
    ApiRouter &m_router;
    ConnectionTracker &m_tracker;
    std::unique_ptr<QTcpServer> m_server;
};

// One client connection of the controller: requests in order, keep-alive, then maybe a stream.
class ApiConnection : public QObject
{
    Q_OBJECT

public:
    ApiConnection(QTcpSocket *socket, ApiRouter &router, ConnectionTracker &tracker, QObject *parent);

private:
    void onReadyRead();

    QTcpSocket *m_socket;
    ApiRouter &m_router;
    ConnectionTracker &m_tracker;
    vorta::http::RequestReader m_reader;
    QByteArray m_buffer;
    bool m_detached = false;  // hung or streaming: input is ignored from now on
};
