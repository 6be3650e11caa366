/*
 * Accepts loopback connections, buffers each socket's bytes and parses them into requests, which
 * are recorded in arrival order. Each request is then answered with the status and body set for
 * its path, or left unanswered when its path hangs. A socket's buffer is dropped when its peer
 * disconnects.
 */
#include "recordinghttpserver.h"

#include "http/requestreader.h"

#include <QTcpSocket>

namespace vorta::test {

RecordingHttpServer::RecordingHttpServer(const QHostAddress &listenOn)
{
    // Port 0 lets the system pick a free port, read back through port().
    m_server.listen(listenOn, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // The socket is deleted later, so it is not freed while its own signal is still being
            // handled.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QList<RecordingHttpServer::Request> RecordingHttpServer::requestsTo(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found << request;
    }
    return found;
}

void RecordingHttpServer::serve(QTcpSocket *socket)
{
    // Bytes pile up per socket, so a request split across several reads is parsed once it is
    // whole.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Lenient limits: it records whatever the client sends.
    http::RequestReader reader(http::ReaderPolicy{1 << 20, 16 << 20, http::ReaderPolicy::Chunked::Decode, false});
    // One read can hold several requests; each is recorded and answered in turn until the reader
    // needs more bytes.
    while (true) {
        http::Request read;
        const http::RequestReader::Result result = reader.read(buffer, read);
        if (result == http::RequestReader::Result::NeedMore)
            return;
        if (result == http::RequestReader::Result::Failed) {
            socket->abort();
            return;
        }
        Request request;
        request.method = read.method;
        request.path = read.target;
        for (const auto &[name, value] : read.headers)
            request.headers.insert(name, value);
        request.body = read.body;
        m_requests << request;

        const QByteArray path = request.path;
        // A hung path is recorded but gets no answer, and the loop moves on to any request queued
        // behind it.
        if (m_hanging.contains(path))
            continue;
        // Paths with no answer set get status 200 and an empty body.
        const Answer answer = m_answers.value(path, Answer{});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Content-Type: text/plain\r\n\r\n";
        reply += answer.body;
        socket->write(reply);
    }
}

}  // namespace vorta::test
