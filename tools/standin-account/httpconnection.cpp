#include "httpconnection.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool hasConnectionOption(const QByteArray &value, const QByteArray &option)
{
    const auto parts = value.split(',');
    for (const auto &p : parts)
        if (p.trimmed().toLower() == option)
            return true;
    return false;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent)
    : QObject(parent), m_socket(socket), m_handler(std::move(handler))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::onReadyRead);
}

void HttpConnection::respond(const HttpResponse &response)
{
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
    const QByteArray data = m_socket->readAll();
    if (m_hung || m_closing)
        return;
    m_buffer += data;
    // Bound what a client can queue behind a request that is still being answered.
    if (m_buffer.size() > maxHeaderBytes + maxBodyBytes) {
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
        if (parseOne(request) != Parse::Done)
            return;
        m_busy = true;
        m_handler(this, request);
    }
}

HttpConnection::Parse HttpConnection::parseOne(HttpRequest &out)
{
    // Tolerate blank lines between requests, as HTTP allows.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    if (m_buffer.isEmpty())
        return Parse::NeedMore;

    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    // A bare LF would otherwise leave the request waiting for an end that never comes.
    const qsizetype scanEnd = headEnd < 0 ? m_buffer.size() : headEnd;
    for (qsizetype i = 0; i < scanEnd; ++i) {
        if (m_buffer[i] == '\n' && (i == 0 || m_buffer[i - 1] != '\r')) {
            reject(400, "line not terminated by CRLF");
            return Parse::Failed;
        }
    }
    if (headEnd < 0) {
        if (m_buffer.size() > maxHeaderBytes) {
            reject(431, "request head too large");
            return Parse::Failed;
        }
        return Parse::NeedMore;
    }
    if (headEnd > maxHeaderBytes) {
        reject(431, "request head too large");
        return Parse::Failed;
    }

    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    QList<QByteArray> clean;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line must end in CRLF; bare LF or stray CR is malformed.
        QByteArray l = lines[i];
        if (i + 1 < lines.size()) {
            if (!l.endsWith('\r')) {
                reject(400, "line not terminated by CRLF");
                return Parse::Failed;
            }
            l.chop(1);
        }
        if (l.contains('\r') || l.contains('\0')) {
            reject(400, "stray control character in request head");
            return Parse::Failed;
        }
        clean.append(l);
    }

    const QList<QByteArray> requestLine = clean.first().split(' ');
    if (requestLine.size() != 3) {
        reject(400, "malformed request line");
        return Parse::Failed;
    }
    const QByteArray &method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const QByteArray &version = requestLine[2];
    if (!isToken(method)) {
        reject(400, "malformed method");
        return Parse::Failed;
    }
    if (!target.startsWith('/')) {
        reject(400, "request target must be an absolute path");
        return Parse::Failed;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        reject(version.startsWith("HTTP/") ? 505 : 400, "unsupported HTTP version");
        return Parse::Failed;
    }

    HttpRequest request;
    request.method = method;
    for (qsizetype i = 1; i < clean.size(); ++i) {
        const QByteArray &line = clean[i];
        if (line.startsWith(' ') || line.startsWith('\t')) {
            reject(400, "folded header lines are not accepted");
            return Parse::Failed;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
        if (!isToken(name)) {
            reject(400, "malformed header line");
            return Parse::Failed;
        }
        // Trailing blanks are kept: "Bearer " must stay distinguishable from "Bearer".
        QByteArray value = line.mid(colon + 1);
        while (value.startsWith(' ') || value.startsWith('\t'))
            value.remove(0, 1);
        request.headers.append({name.toLower(), value});
    }

    // Headers that decide framing or identity must not be ambiguous.
    for (const QByteArray &single : {QByteArray("content-length"), QByteArray("host"),
                                    QByteArray("authorization")}) {
        int count = 0;
        for (const auto &h : request.headers)
            count += h.first == single ? 1 : 0;
        if (count > 1) {
            reject(400, "duplicate " + single + " header");
            return Parse::Failed;
        }
    }
    if (version == "HTTP/1.1" && !request.hasHeader("host")) {
        reject(400, "missing host header");
        return Parse::Failed;
    }
    if (request.hasHeader("transfer-encoding")) {
        reject(501, "transfer encodings are not supported; send Content-Length");
        return Parse::Failed;
    }

    qsizetype bodyLength = 0;
    if (request.hasHeader("content-length")) {
        const QByteArray value = request.header("content-length").trimmed();
        bool ok = !value.isEmpty();
        for (char c : value)
            ok = ok && c >= '0' && c <= '9';
        const qlonglong n = ok ? value.toLongLong(&ok) : -1;
        if (!ok || n < 0) {
            reject(400, "malformed Content-Length");
            return Parse::Failed;
        }
        if (n > maxBodyBytes) {
            reject(413, "request body too large");
            return Parse::Failed;
        }
        bodyLength = n;
    }

    const qsizetype total = headEnd + 4 + bodyLength;
    if (m_buffer.size() < total)
        return Parse::NeedMore;

    request.body = m_buffer.mid(headEnd + 4, bodyLength);
    m_buffer.remove(0, total);

    const qsizetype q = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    if (q >= 0) {
        request.hasQuery = true;
        request.rawQuery = target.mid(q + 1);
    }

    const QByteArray connection = request.header("connection");
    m_keepAlive = version == "HTTP/1.1" ? !hasConnectionOption(connection, "close")
                                        : hasConnectionOption(connection, "keep-alive");
    m_headOnly = method == "HEAD";
    out = std::move(request);
    return Parse::Done;
}

void HttpConnection::reject(int status, const QByteArray &reason)
{
    m_closing = true;
    m_buffer.clear();
    m_socket->write(serializeResponse(HttpResponse::text(status, reason + '\n'), false, false));
    m_socket->disconnectFromHost();
}
