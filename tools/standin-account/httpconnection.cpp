/*
 * Drives one TCP client. Bytes collect in m_buffer, processBuffer pulls complete requests out with
 * the strict reader, and each one goes to the handler. The handler must then call respond, hang or
 * drop. m_busy lets only one request be outstanding at a time. m_hung and m_closing make any later
 * reads and answers do nothing.
 */
#include "httpconnection.h"

#include <QTcpSocket>
#include <QTimer>

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent)
    : QObject(parent), m_socket(socket), m_handler(std::move(handler)), m_reader(kRequestPolicy)
{
    // The connection now owns the socket, and deleteLater on disconnect frees both.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that arrived before these connections were made will not raise readyRead again, so a
    // read is queued for them.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::onReadyRead);
}

void HttpConnection::respond(const HttpResponse &response)
{
    // Late answers are ignored: a second respond, one after hang, or one while closing.
    if (!m_busy || m_hung || m_closing)
        return;
    m_busy = false;
    m_socket->write(serializeResponse(response, m_keepAlive, m_headOnly));
    if (!m_keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    // A pipelined request may already be waiting in the buffer.
    QTimer::singleShot(0, this, &HttpConnection::processBuffer);
}

void HttpConnection::hang()
{
    m_hung = true;
    m_buffer.clear();
}

void HttpConnection::drop()
{
    m_closing = true;
    m_socket->abort();
    deleteLater();
}

void HttpConnection::onReadyRead()
{
    // The socket is drained even when hung or closing, so unread data does not pile up in it.
    const QByteArray data = m_socket->readAll();
    if (m_hung || m_closing)
        return;
    m_buffer += data;
    // Bound what a client can queue behind a request that is still being answered.
    if (m_buffer.size() > kRequestPolicy.maxHeadBytes + kRequestPolicy.maxBodyBytes) {
        if (m_busy) {
            drop();
            return;
        }
    }
    processBuffer();
}

void HttpConnection::processBuffer()
{
    while (!m_busy && !m_hung && !m_closing) {
        HttpRequest request;
        const auto result = m_reader.read(m_buffer, request);
        if (result == vorta::http::RequestReader::Result::NeedMore)
            return;
        if (result == vorta::http::RequestReader::Result::Failed) {
            reject(m_reader.error().status, refusalText(m_reader.error()));
            return;
        }
        // Saved per request, because respond needs them later, possibly after the handler has
        // returned.
        m_keepAlive = request.keepAlive();
        m_headOnly = request.method == "HEAD";
        m_busy = true;
        m_handler(this, request);
    }
}

void HttpConnection::reject(int status, const QByteArray &reason)
{
    // The refusal is always followed by a close, since the rest of the buffer cannot be framed
    // safely.
    m_closing = true;
    m_buffer.clear();
    m_socket->write(serializeResponse(HttpResponse::text(status, reason + '\n'), false, false));
    m_socket->disconnectFromHost();
}
