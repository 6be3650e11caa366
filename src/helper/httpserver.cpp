#include "helper/httpserver.h"

#include "app/base/logger.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace vorta::service {

namespace {
// A request must arrive whole within this time.
constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kLingerTime = std::chrono::milliseconds(500);
// After the system refused us a descriptor, accepting resumes after this pause.
constexpr auto kAcceptRetry = std::chrono::milliseconds(200);
const char *kReceived = "vortaReceived";
const char *kDone = "vortaDone";
const char *kCallerUid = "vortaCallerUid";
const char *kDeadline = "vortaDeadline";
}  // namespace

HttpServer::HttpServer(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
    m_server.setMaxPendingConnections(kMaxConnections);
    // A full backlog makes the kernel drop new attempts, which the caller's system retries only
    // after a second: with room for a burst, the connections beyond our cap are taken and closed
    // at once, and the next honest request finds its way in.
    m_server.setListenBacklogSize(SOMAXCONN);
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
    // QTcpServer stops accepting for good after an error such as "too many open files".
    // It resumes as soon as one of our connections gives its descriptor back, or after a pause.
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (!m_acceptFailing)
            consoleLine(QStringLiteral("accepting a connection failed (%1); retrying").arg(m_server.errorString()));
        m_acceptFailing = true;
        m_acceptPaused = true;
        QTimer::singleShot(kAcceptRetry, this, &HttpServer::resumeAccepting);
    });
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_acceptFailing = false;
        socket->setParent(this);
        if (m_open >= kMaxConnections) {
            if (!m_full)
                consoleLine(QStringLiteral("too many connections: new ones are closed until some end"));
            m_full = true;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_full = false;
        track(socket);
        if (m_callerCheck) {
            const auto caller = m_callerCheck(TcpEndpoint{socket->peerAddress(), socket->peerPort()},
                                              TcpEndpoint{socket->localAddress(), socket->localPort()});
            if (!caller) {
                socket->setProperty(kDone, true);
                reply(socket, HttpResponse::result(403, 1, caller.error().message));
                continue;
            }
            if (caller->has_value())
                socket->setProperty(kCallerUid, **caller);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
        if (socket->bytesAvailable() > 0)
            receive(socket);
    }
}

void HttpServer::resumeAccepting()
{
    if (!m_acceptPaused)
        return;
    m_acceptPaused = false;
    m_server.resumeAccepting();
}

// Every connection counts until it is gone, and none outlives its deadline.
void HttpServer::track(QTcpSocket *socket)
{
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] {
        --m_open;
        resumeAccepting();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto *deadline = new QTimer(socket);
    deadline->setObjectName(QLatin1String(kDeadline));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        if (!socket->property(kDone).toBool()) {
            socket->setProperty(kDone, true);
            reply(socket, HttpResponse::result(408, 1, QStringLiteral("request timed out")));
        }
        // A peer that does not read its answer is not waited for.
        QTimer::singleShot(kLingerTime, socket, [socket] { socket->abort(); socket->deleteLater(); });
    });
    deadline->start(kRequestTime);
}

void HttpServer::receive(QTcpSocket *socket)
{
    if (socket->property(kDone).toBool()) {
        socket->readAll();  // anything after the request is ignored
        return;
    }
    QByteArray received = socket->property(kReceived).toByteArray() + socket->readAll();
    http::RequestReader reader(kRequestPolicy);
    HttpRequest request;
    const http::RequestReader::Result result = reader.read(received, request);
    if (result == http::RequestReader::Result::NeedMore) {
        socket->setProperty(kReceived, received);
        return;
    }
    socket->setProperty(kDone, true);
    socket->setProperty(kReceived, QVariant());
    // The request is whole: the handler's own time limits apply from here.
    if (auto *deadline = socket->findChild<QTimer *>(QLatin1String(kDeadline)))
        deadline->stop();
    if (result == http::RequestReader::Result::Failed) {
        // Closing while the client still sends would reset the connection and lose the answer:
        // answer now, keep discarding what arrives for a moment, then close.
        const HttpResponse refusal = HttpResponse::result(reader.error().status, 1, refusalMessage(reader.error()));
        socket->write(http::serialize(refusal, {}));
        QTimer::singleShot(kLingerTime, socket, [socket] { socket->disconnectFromHost(); });
        return;
    }
    const QVariant uid = socket->property(kCallerUid);
    if (uid.isValid())
        request.callerUid = uid.toUInt();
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
    socket->write(http::serialize(response, {}));
    socket->disconnectFromHost();
}

}  // namespace vorta::service
