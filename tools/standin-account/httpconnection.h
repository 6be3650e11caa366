#pragma once

#include "httpmessage.h"

#include <QObject>

#include <functional>

class QTcpSocket;

// One client connection: reads requests strictly, one at a time, and lets the
// owner answer each of them now, later, never (hang) or by dropping the line.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(HttpConnection *, const HttpRequest &)>;

    HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent = nullptr);

    void respond(const HttpResponse &response);
    void hang();
    void drop();

private:
    void onReadyRead();
    void processBuffer();
    void reject(int status, const QByteArray &reason);

    QTcpSocket *m_socket;
    Handler m_handler;
    vorta::http::RequestReader m_reader;
    QByteArray m_buffer;
    bool m_busy = false;      // a request is waiting for its answer
    bool m_hung = false;
    bool m_closing = false;
    bool m_keepAlive = true;  // of the request in flight
    bool m_headOnly = false;  // of the request in flight
};
