#include "helper/httpserver.h"

#include "helper/httprequestparser.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace vorta::service {

namespace {
// A request must arrive whole within this time.
constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kLingerTime = std::chrono::milliseconds(500);
const char *kReceived = "vortaReceived";
const char *kDone = "vortaDone";
}  // namespace

HttpServer::HttpServer(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            if (socket->property(kDone).toBool())
                return;
            socket->setProperty(kDone, true);
            reply(socket, HttpResponse::result(408, 1, QStringLiteral("request timed out")));
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, deadline] {
            receive(socket);
            if (socket->property(kDone).toBool())
                deadline->stop();
        });
        deadline->start(kRequestTime);
        if (socket->bytesAvailable() > 0)
            receive(socket);
    }
}

void HttpServer::receive(QTcpSocket *socket)
{
    if (socket->property(kDone).toBool()) {
        socket->readAll();  // anything after the request is ignored
        return;
    }
    QByteArray received = socket->property(kReceived).toByteArray() + socket->readAll();
    socket->setProperty(kReceived, received);
    HttpRequestParser parser;
    const HttpRequestParser::State state = parser.parse(received);
    if (state == HttpRequestParser::State::Incomplete)
        return;
    socket->setProperty(kDone, true);
    socket->setProperty(kReceived, QVariant());
    if (state == HttpRequestParser::State::Failed) {
        // Closing while the client still sends would reset the connection and lose the answer:
        // answer now, keep discarding what arrives for a moment, then close.
        socket->write(HttpResponse::result(parser.errorStatus(), 1, parser.errorMessage()).serialize());
        QTimer::singleShot(kLingerTime, socket, [socket] { socket->disconnectFromHost(); });
        return;
    }
    HttpRequest request = parser.request();
    request.peerPort = socket->peerPort();
    request.localPort = socket->localPort();
    respond(socket, std::move(request));
}

QCoro::Task<void> HttpServer::respond(QTcpSocket *rawSocket, HttpRequest request)
{
    QPointer<QTcpSocket> socket(rawSocket);
    HttpResponse response;
    try {
        response = co_await m_handler(std::move(request));
    } catch (const std::exception &error) {
        response = HttpResponse::result(500, 1, QString::fromLocal8Bit(error.what()));
    }
    if (socket)
        reply(socket, response);
}

void HttpServer::reply(QTcpSocket *socket, const HttpResponse &response)
{
    socket->write(response.serialize());
    socket->disconnectFromHost();
}

}  // namespace vorta::service
