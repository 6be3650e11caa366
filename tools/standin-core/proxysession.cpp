/*
 * Serves one accepted client of an inbound port: it buffers the client's bytes, parses a SOCKS5 or
 * HTTP handshake (a mixed port picks by the first byte), dials the destination only if it is
 * loopback and its route does not reject it, then relays bytes both ways. m_stage is the state
 * every handler checks: the handshake stages run in order inside process, dial moves to
 * Connecting, the remote's connected signal moves to Relay and registers the session with the
 * tracker, and finish or closeNow move to Closing. Bytes that arrive before the destination is
 * connected collect in m_pendingUpload and are written first once it connects. Byte counts go both
 * to the session and to the tracker.
 */
#include "proxysession.h"

#include <QUrl>
#include <QtEndian>
#include <QUuid>

#include "jsonutil.h"
#include "logger.h"

namespace {

// This limit applies to an HTTP head that still lacks its blank line; past 64 KiB without one, the
// client gets 431.
constexpr int kMaxHeadSize = 64 * 1024;

// Destinations other than loopback are never contacted by this core.
bool resolveLoopback(const std::string &host, QHostAddress &address)
{
    if (QString::fromStdString(host).compare("localhost", Qt::CaseInsensitive) == 0) {
        address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    QHostAddress parsed;
    if (!parsed.setAddress(QString::fromStdString(host)) || !parsed.isLoopback())
        return false;
    address = parsed;
    return true;
}

// "host:port" or "[v6]:port".
bool splitHostPort(const QByteArray &text, std::string &host, int &port)
{
    // The last colon splits the text, so "[::1]:8080" gives host ::1 and port 8080. A leading
    // colon fails, and so does a port that is not a number or lies outside 1 to 65535.
    int colon = text.lastIndexOf(':');
    if (colon <= 0)
        return false;
    QByteArray hostPart = text.left(colon);
    if (hostPart.startsWith('[') && hostPart.endsWith(']'))
        hostPart = hostPart.mid(1, hostPart.size() - 2);
    bool ok = false;
    port = text.mid(colon + 1).toInt(&ok);
    host = hostPart.toStdString();
    return ok && port > 0 && port < 65536 && !host.empty();
}

}  // namespace

ProxySession::ProxySession(QTcpSocket *client, InboundKind kind, int inboundPort, const InboundContext &context,
                           QObject *parent)
    : QObject(parent), m_client(client), m_kind(kind), m_inboundPort(inboundPort), m_context(context)
{
    // Reparenting makes the session own the client socket, so the socket is deleted with the
    // session.
    m_client->setParent(this);
    m_meta.sourceIp = m_client->peerAddress();
    m_meta.sourcePort = m_client->peerPort();
    m_meta.inboundPort = inboundPort;
    connect(m_client, &QTcpSocket::readyRead, this, &ProxySession::onClientData);
    connect(m_client, &QTcpSocket::disconnected, this, &ProxySession::finish);
    // A mixed inbound stays at Detect until its first byte arrives.
    if (m_kind == InboundKind::Socks)
        m_stage = Stage::SocksGreeting;
    else if (m_kind == InboundKind::Http)
        m_stage = Stage::HttpHead;
    // Bytes that arrived before readyRead was connected are handled here.
    onClientData();
}

ProxySession::~ProxySession()
{
    // This covers deletion paths that skipped finish and closeNow, both of which clear m_tracked
    // after removing the session.
    if (m_tracked)
        m_context.tracker->remove(this);
}

void ProxySession::onClientData()
{
    // In Relay, bytes go straight to the destination without touching m_buffer; in Closing they
    // are left unread.
    if (m_stage == Stage::Relay) {
        relayFromClient();
        return;
    }
    if (m_stage == Stage::Closing)
        return;
    m_buffer += m_client->readAll();
    process();
}

void ProxySession::process()
{
    // A mixed port takes the SOCKS path when the first byte is 0x05, the SOCKS version, and the
    // HTTP path otherwise.
    if (m_stage == Stage::Detect) {
        if (m_buffer.isEmpty())
            return;
        m_stage = m_buffer.at(0) == 0x05 ? Stage::SocksGreeting : Stage::HttpHead;
    }
    // The stages are tested one after another in a single pass, so a greeting and a request
    // arriving in one read are both handled. A false return means more bytes are needed or the
    // session has ended.
    if (m_stage == Stage::SocksGreeting && !readSocksGreeting())
        return;
    if (m_stage == Stage::SocksRequest && !readSocksRequest())
        return;
    if (m_stage == Stage::HttpHead)
        readHttpHead();
    // Bytes that follow the handshake while the destination is still connecting are queued for it.
    if (m_stage == Stage::Connecting)
        m_pendingUpload += m_buffer, m_buffer.clear();
}

bool ProxySession::readSocksGreeting()
{
    // The greeting is version, method count, methods: 05 01 00 needs three bytes and offers only
    // no-auth.
    if (m_buffer.size() < 2)
        return false;
    if (m_buffer.at(0) != 0x05) {
        finish();
        return false;
    }
    int methods = quint8(m_buffer.at(1));
    if (m_buffer.size() < 2 + methods)
        return false;
    // Only no-auth (0x00) is served; without it the client gets 05 FF and is disconnected.
    bool noAuth = m_buffer.mid(2, methods).contains(char(0x00));
    m_buffer.remove(0, 2 + methods);
    if (!noAuth) {
        m_client->write(QByteArray("\x05\xFF", 2));
        m_stage = Stage::Closing;
        m_client->disconnectFromHost();
        return false;
    }
    m_client->write(QByteArray("\x05\x00", 2));
    m_stage = Stage::SocksRequest;
    return true;
}

bool ProxySession::readSocksRequest()
{
    // Five bytes is the least that reaches the domain length byte at index 4. The layout is
    // version, command, reserved, address type, address, then a two-byte port.
    if (m_buffer.size() < 5)
        return false;
    m_protocol = Protocol::Socks5;
    quint8 command = quint8(m_buffer.at(1));
    quint8 addressType = quint8(m_buffer.at(3));
    // Address type 1 is 4 bytes of IPv4, type 4 is 16 bytes of IPv6, and type 3 is a length byte
    // plus that many name bytes. For example, "localhost" gives 10, so the full request needs 4 +
    // 10 + 2 = 16 bytes.
    int addressLength = addressType == 1 ? 4 : addressType == 4 ? 16 : addressType == 3 ? 1 + quint8(m_buffer.at(4)) : -1;
    if (addressLength < 0) {
        // Reply 0x08 means address type not supported; m_protocol is already Socks5, so refuse
        // answers in SOCKS form.
        refuse({}, 0x08);
        return false;
    }
    if (m_buffer.size() < 4 + addressLength + 2)
        return false;
    // Only CONNECT (0x01) is served; other commands get 0x07, command not supported.
    if (command != 0x01) {
        refuse({}, 0x07);
        return false;
    }
    QByteArray address = m_buffer.mid(4, addressLength);
    // The port follows the address in big-endian order, so bytes 1F 90 give 8080.
    int port = (quint8(m_buffer.at(4 + addressLength)) << 8) | quint8(m_buffer.at(5 + addressLength));
    m_buffer.remove(0, 4 + addressLength + 2);
    std::string host;
    if (addressType == 1) {
        host = QHostAddress(qFromBigEndian<quint32>(address.constData())).toString().toStdString();
    } else if (addressType == 4) {
        host = QHostAddress(reinterpret_cast<const quint8 *>(address.constData())).toString().toStdString();
    } else {
        // The domain form drops its length byte.
        host = address.mid(1).toStdString();
    }
    // dial may refuse and end the session; returning true then leaves process to find the stage at
    // Closing.
    dial(host, port);
    return true;
}

bool ProxySession::readHttpHead()
{
    // Nothing is consumed until the blank line arrives.
    int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadSize)
            refuse("431 Request Header Fields Too Large", 0);
        return false;
    }
    QByteArray head = m_buffer.left(end);
    // Bytes after the head belong to the request body or the tunnel and are forwarded, not parsed.
    QByteArray rest = m_buffer.mid(end + 4);
    m_buffer.clear();
    // Splitting on LF and then trimming each line also handles CRLF endings.
    QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> requestLine = lines.takeFirst().trimmed().split(' ');
    // The request line must be exactly method, target and version, separated by single spaces.
    if (requestLine.size() != 3) {
        refuse("400 Bad Request", 0);
        return false;
    }
    const QByteArray &method = requestLine[0];
    std::string host;
    int port = 0;
    // CONNECT takes host:port as its target, and its trailing bytes wait until the 200 reply has
    // gone out.
    if (method == "CONNECT") {
        m_protocol = Protocol::HttpConnect;
        if (!splitHostPort(requestLine[1], host, port)) {
            refuse("400 Bad Request", 0);
            return false;
        }
        m_pendingUpload = rest;
    } else {
        m_protocol = Protocol::HttpPlain;
        QUrl url(QString::fromLatin1(requestLine[1]));
        if (url.scheme() != "http" || url.host().isEmpty()) {
            refuse("400 Bad Request", 0);
            return false;
        }
        host = url.host().toStdString();
        port = url.port(80);
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        // One request per upstream connection: the destination closes when it has answered.
        QByteArray forwarded = method + " " + target + " " + requestLine[2] + "\r\n";
        for (const QByteArray &rawLine : lines) {
            QByteArray line = rawLine.trimmed();
            // Proxy and hop-by-hop headers are dropped by their lower-cased name; every other
            // header line is copied trimmed.
            QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" ||
                name == "keep-alive")
                continue;
            forwarded += line + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n";
        // The rewritten head is followed by any body bytes already received.
        m_pendingUpload = forwarded + rest;
    }
    dial(host, port);
    return true;
}

void ProxySession::dial(const std::string &host, int port)
{
    QHostAddress address;
    // The loopback check comes before routing, so a refused destination never reaches the route
    // function or the tracker.
    if (!resolveLoopback(host, address)) {
        corelog::warning("[TCP] dial to " + host + ":" + std::to_string(port) +
                         " refused: this core connects to loopback destinations only");
        refuse("502 Bad Gateway", 0x02);
        return;
    }
    m_meta.destinationPort = port;
    // An address literal is recorded as the destination IP and a name as the host, so describe
    // reports one or the other.
    QHostAddress literal;
    if (literal.setAddress(QString::fromStdString(host)))
        m_meta.destinationIp = literal;
    else
        m_meta.host = host;
    // The route is kept for describe and also decides rejection; 0x02 is the SOCKS code for a
    // refusal by ruleset.
    m_route = m_context.route(m_meta);
    if (m_route.reject) {
        refuse("502 Bad Gateway", 0x02);
        return;
    }

    m_stage = Stage::Connecting;
    m_remote = new QTcpSocket(this);
    connect(m_remote, &QTcpSocket::connected, this, &ProxySession::onRemoteConnected);
    // Errors count as a failed dial only while connecting; once relaying, the disconnected signal
    // ends the session through finish.
    connect(m_remote, &QTcpSocket::errorOccurred, this, [this] {
        if (m_stage == Stage::Connecting)
            onRemoteFailed();
    });
    connect(m_remote, &QTcpSocket::readyRead, this, &ProxySession::relayFromRemote);
    connect(m_remote, &QTcpSocket::disconnected, this, &ProxySession::finish);
    m_remote->connectToHost(address, quint16(port));
}

void ProxySession::onRemoteConnected()
{
    m_stage = Stage::Relay;
    // The id and start time exist only from here, and only sessions that connected are registered
    // with the tracker.
    m_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    m_start = std::chrono::system_clock::now();
    m_tracked = true;
    m_context.tracker->add(this);

    if (m_protocol == Protocol::HttpConnect) {
        m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
    } else if (m_protocol == Protocol::Socks5) {
        // The SOCKS success reply uses the outgoing socket's local IPv4 address and port as the
        // bound address, big-endian, for 10 bytes in all.
        QByteArray reply("\x05\x00\x00\x01", 4);
        quint32 ip = m_remote->localAddress().toIPv4Address();
        quint16 port = m_remote->localPort();
        char bound[6] = {char(ip >> 24), char(ip >> 16), char(ip >> 8), char(ip), char(port >> 8), char(port)};
        m_client->write(reply + QByteArray(bound, 6));
    }
    // Queued handshake leftovers go first, ahead of anything still in m_buffer, and are counted as
    // upload.
    QByteArray pending = m_pendingUpload + m_buffer;
    m_pendingUpload.clear();
    m_buffer.clear();
    if (!pending.isEmpty()) {
        m_remote->write(pending);
        m_upload += pending.size();
        m_context.tracker->countUpload(pending.size());
    }
    // Data already readable on either socket is drained here instead of waiting for later
    // readyRead signals.
    relayFromClient();
    relayFromRemote();
}

void ProxySession::onRemoteFailed()
{
    corelog::warning("[TCP] dial to " + m_meta.host + m_meta.destinationIp.toString().toStdString() + ":" +
                     std::to_string(m_meta.destinationPort) + " error: " + m_remote->errorString().toStdString());
    // 0x05 is the SOCKS code for connection refused.
    refuse("502 Bad Gateway", 0x05);
}

void ProxySession::relayFromClient()
{
    if (m_stage != Stage::Relay || !m_remote)
        return;
    QByteArray data = m_client->readAll();
    if (data.isEmpty())
        return;
    m_remote->write(data);
    m_upload += data.size();
    m_context.tracker->countUpload(data.size());
}

void ProxySession::relayFromRemote()
{
    if (m_stage != Stage::Relay || !m_remote)
        return;
    QByteArray data = m_remote->readAll();
    if (data.isEmpty())
        return;
    m_client->write(data);
    m_download += data.size();
    m_context.tracker->countDownload(data.size());
}

void ProxySession::refuse(const QByteArray &httpStatus, char socksReply)
{
    if (m_protocol == Protocol::Socks5) {
        // The SOCKS failure reply is version, code, reserved, IPv4 type, then a zero address and
        // port: 10 bytes.
        m_client->write(QByteArray("\x05", 1) + socksReply + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
    } else if (!httpStatus.isEmpty()) {
        // An empty status sends no HTTP reply; either way the session then ends.
        m_client->write("HTTP/1.1 " + httpStatus + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    }
    finish();
}

// Ends the session once either side has gone: pending bytes are still flushed to the other side.
void ProxySession::finish()
{
    // finish is reached from both sockets' disconnected signals and from refuse, so the Closing
    // guard makes every later call a no-op.
    if (m_stage == Stage::Closing)
        return;
    // One last relay in each direction moves the bytes already received before the sockets close.
    if (m_stage == Stage::Relay) {
        relayFromRemote();
        relayFromClient();
    }
    m_stage = Stage::Closing;
    if (m_tracked) {
        m_context.tracker->remove(this);
        m_tracked = false;
    }
    // The session deletes itself only once both sockets are unconnected; with no remote, the
    // client alone decides.
    auto settle = [this] {
        bool clientDone = m_client->state() == QAbstractSocket::UnconnectedState;
        bool remoteDone = !m_remote || m_remote->state() == QAbstractSocket::UnconnectedState;
        if (clientDone && remoteDone)
            deleteLater();
    };
    connect(m_client, &QTcpSocket::disconnected, this, settle);
    if (m_remote)
        connect(m_remote, &QTcpSocket::disconnected, this, settle);
    // disconnectFromHost lets queued writes, such as a refusal reply, go out before the socket
    // closes.
    m_client->disconnectFromHost();
    if (m_remote)
        m_remote->disconnectFromHost();
    // settle is called directly in case both sockets are already closed and no disconnected signal
    // will come.
    settle();
}

void ProxySession::closeNow()
{
    // Unlike finish, abort drops unsent data, and deletion is scheduled at once.
    m_stage = Stage::Closing;
    if (m_tracked) {
        m_context.tracker->remove(this);
        m_tracked = false;
    }
    m_client->abort();
    if (m_remote)
        m_remote->abort();
    deleteLater();
}

nlohmann::ordered_json ProxySession::describe() const
{
    // CONNECT tunnels are reported as HTTPS and plain requests as HTTP.
    const char *type = m_protocol == Protocol::Socks5 ? "Socks5" : m_protocol == Protocol::HttpConnect ? "HTTPS" : "HTTP";
    const char *inboundName = m_kind == InboundKind::Mixed  ? "DEFAULT-MIXED"
                              : m_kind == InboundKind::Http ? "DEFAULT-HTTP"
                                                            : "DEFAULT-SOCKS";
    nlohmann::ordered_json metadata;
    metadata["network"] = "tcp";
    metadata["type"] = type;
    metadata["sourceIP"] = m_meta.sourceIp.toString().toStdString();
    // destinationIP is empty when the client named a host, and ports are reported as strings.
    metadata["destinationIP"] = m_meta.destinationIp.isNull() ? "" : m_meta.destinationIp.toString().toStdString();
    // Fields this session does not track are filled with fixed null, empty or zero values.
    metadata["sourceGeoIP"] = nullptr;
    metadata["destinationGeoIP"] = nullptr;
    metadata["sourceIPASN"] = "";
    metadata["destinationIPASN"] = "";
    metadata["sourcePort"] = std::to_string(m_meta.sourcePort);
    metadata["destinationPort"] = std::to_string(m_meta.destinationPort);
    metadata["inboundIP"] = "127.0.0.1";
    metadata["inboundPort"] = std::to_string(m_inboundPort);
    metadata["inboundName"] = inboundName;
    metadata["inboundUser"] = "";
    metadata["host"] = m_meta.host;
    metadata["dnsMode"] = "normal";
    metadata["uid"] = 0;
    metadata["process"] = "";
    metadata["processPath"] = "";
    metadata["specialProxy"] = "";
    metadata["specialRules"] = "";
    // remoteDestination is the peer address of the socket actually dialled.
    metadata["remoteDestination"] = m_remote ? m_remote->peerAddress().toString().toStdString() : "";
    metadata["dscp"] = 0;
    metadata["sniffHost"] = "";

    nlohmann::ordered_json out;
    out["id"] = m_id;
    out["metadata"] = metadata;
    out["upload"] = m_upload;
    out["download"] = m_download;
    out["start"] = jsonutil::rfc3339Nano(m_start);
    // chains lists the innermost entry first, as ProxyTable::chainFor builds it.
    out["chains"] = m_route.chains;
    out["rule"] = m_route.rule;
    out["rulePayload"] = m_route.rulePayload;
    return out;
}
