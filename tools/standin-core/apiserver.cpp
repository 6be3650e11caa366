/*
 * Runs the controller's TCP listener on the loopback address and gives each accepted socket an
 * ApiConnection. The connection parses pipelined requests from a buffer and asks the router for an
 * outcome. It then writes a reply, aborts, parks the socket, or hands it to a StreamPusher. After
 * a hang or a stream the connection is detached, and further input is read and thrown away.
 */
#include "apiserver.h"

#include "logger.h"
#include "streampusher.h"

namespace {

// Go reads a head of up to 1 MiB and any body.
constexpr vorta::http::ReaderPolicy kRequestPolicy{1 << 20, vorta::http::ReaderPolicy::kNoLimit,
                                                   vorta::http::ReaderPolicy::Chunked::Decode, false};

QByteArray wireForm(const ApiResponse &response, bool keepAlive)
{
    // Each reply gets a Date header at send time, added to a copy so the router's response is left
    // unchanged.
    vorta::http::Response dated = response;
    dated.headers.emplace_back("Date", vorta::http::httpDate());
    return vorta::http::serialize(dated, {.keepAlive = keepAlive});
}

}  // namespace

ApiServer::ApiServer(ApiRouter &router, ConnectionTracker &tracker, QObject *parent)
    : QObject(parent), m_router(router), m_tracker(tracker)
{
}

bool ApiServer::listen(const std::string &address)
{
    // Closing first means a failed listen leaves no server running.
    close();
    size_t colon = address.rfind(':');
    bool ok = false;
    int port = colon == std::string::npos ? -1 : QString::fromStdString(address.substr(colon + 1)).toInt(&ok);
    auto server = std::make_unique<QTcpServer>();
    if (!ok || port < 0 || port > 65535) {
        corelog::error("External controller listen error: listen tcp " + address + ": address " + address +
                       ": missing port in address");
        return false;
    }
    // Port 0 lets the system choose, and the log line reports the port actually bound.
    if (!server->listen(QHostAddress::LocalHost, quint16(port))) {
        corelog::error("External controller listen error: listen tcp 127.0.0.1:" + std::to_string(port) + ": " +
                       server->errorString().toStdString());
        return false;
    }
    QTcpServer *raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [this, raw] {
        // Drains every pending socket, since one signal may stand for several connections; each
        // ApiConnection is a child of the server object.
        while (QTcpSocket *socket = raw->nextPendingConnection())
            new ApiConnection(socket, m_router, m_tracker, this);
    });
    m_server = std::move(server);
    corelog::info("RESTful API listening at: 127.0.0.1:" + std::to_string(m_server->serverPort()));
    return true;
}

void ApiServer::close() { m_server.reset(); }

ApiConnection::ApiConnection(QTcpSocket *socket, ApiRouter &router, ConnectionTracker &tracker, QObject *parent)
    : QObject(parent), m_socket(socket), m_router(router), m_tracker(tracker), m_reader(kRequestPolicy)
{
    // The socket now dies with its connection, and a disconnect deletes the connection later.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &ApiConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Reads once right away in case data arrived before readyRead was connected.
    onReadyRead();
}

void ApiConnection::onReadyRead()
{
    if (m_detached) {
        // Input on a detached connection is discarded so it cannot pile up.
        m_socket->readAll();
        return;
    }
    m_buffer += m_socket->readAll();
    // Loops to serve every complete request already buffered, stopping once the socket is no
    // longer connected.
    while (!m_detached && m_socket->state() == QAbstractSocket::ConnectedState) {
        ApiRequest request;
        vorta::http::RequestReader::Result result = m_reader.read(m_buffer, request);
        if (result == vorta::http::RequestReader::Result::NeedMore)
            return;
        if (result == vorta::http::RequestReader::Result::Failed) {
            ApiResponse bad;
            bad.status = 400;
            bad.contentType = "text/plain; charset=utf-8";
            bad.body = "400 Bad Request";
            m_socket->write(wireForm(bad, false));
            m_socket->disconnectFromHost();
            return;
        }

        ApiOutcome outcome = m_router.handle(request);
        switch (outcome.kind) {
        case ApiOutcome::Kind::Reply: {
            bool keepAlive = request.keepAlive();
            m_socket->write(wireForm(outcome.response, keepAlive));
            if (!keepAlive) {
                m_socket->disconnectFromHost();
                return;
            }
            break;
        }
        case ApiOutcome::Kind::Drop:
            m_socket->abort();
            return;
        case ApiOutcome::Kind::Hang:
            m_detached = true;
            m_buffer.clear();
            return;
        case ApiOutcome::Kind::Stream:
            m_detached = true;
            m_buffer.clear();
            m_socket->write(StreamPusher::head(outcome.stream));
            new StreamPusher(m_socket, outcome.stream, m_tracker, this);
            return;
        }
    }
}
