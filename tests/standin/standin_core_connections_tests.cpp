// Traffic through the mixed port, as /connections and its WebSocket stream report it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtEndian>

#include "standin_core_http.h"
#include "standin_core_process.h"

using nlohmann::json;

namespace {

// A destination that answers the head of a response and then keeps the connection open.
class HoldingServer
{
public:
    // Listens on an ephemeral loopback port; each accepted socket is kept in m_sockets, and
    // everything it sends is appended to m_received.
    HoldingServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    QByteArray data = socket->readAll();
                    m_received += data;
                    // Only a request starting with GET gets an answer. The answer promises 100
                    // body bytes but sends five, so the client keeps waiting and the connection
                    // stays open until someone closes it.
                    if (data.startsWith("GET "))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
                });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    QByteArray received() const { return m_received; }
    // Counts accepted sockets that are still connected; a QPointer turns null once its socket is
    // deleted, so deleted sockets count as closed.
    int openSockets() const
    {
        int open = 0;
        for (const auto &socket : m_sockets)
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_received;
};

class ConnectionsTest : public ::testing::Test
{
protected:
    // Geo data is added before start because the GEOIP rule needs it. Loopback destinations fall
    // through to MATCH, so traffic goes through the proxy group unless a test changes the mode.
    void SetUp() override
    {
        core.addGeoData();
        core.writeFile("config.yaml", core.header() + R"(geodata-mode: true
proxies:
  - {name: node A, type: trojan, server: a.example, port: 443, password: pw}
proxy-groups:
  - {name: proxy, type: select, proxies: [node A]}
rules:
  - GEOIP,CN,DIRECT
  - MATCH,proxy
)");
        ASSERT_TRUE(core.start("config.yaml")) << core.output().toStdString();
    }
    RawResponse call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return authed(core.apiPort(), core.secret(), method, path, body);
    }
    // Returns only the connections field, which is JSON null rather than an empty array when
    // nothing is open.
    json connections() { return json::parse(call("GET", "/connections").body.toStdString())["connections"]; }
    // Matches metadata.sourcePort, reported as a string, against the client's local port. A null
    // list iterates as empty, so a missing match yields JSON null.
    json connectionFrom(const QTcpSocket &client)
    {
        for (const auto &connection : connections())
            if (connection["metadata"]["sourcePort"] == std::to_string(client.localPort()))
                return connection;
        return nullptr;
    }

    // Opens a tunnel through the mixed port with CONNECT or SOCKS5; empty reply on failure.
    QByteArray openTunnel(QTcpSocket &client, bool socks, const QByteArray &host, int port)
    {
        client.connectToHost(QHostAddress::LocalHost, quint16(core.mixedPort()));
        if (!waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000))
            return {};
        QByteArray reply;
        if (socks) {
            // The SOCKS5 greeting offers only the no-authentication method, and the two-byte
            // method reply is awaited before the request is sent.
            client.write(QByteArray("\x05\x01\x00", 3));
            waitUntil([&] { return (reply += client.readAll()).size() >= 2; }, 3000);
            // This is a CONNECT request with a domain-name address: a length byte, the name, then
            // the port in network byte order. For example, port 8080 becomes 0x1F 0x90.
            QByteArray request("\x05\x01\x00\x03", 4);
            request += char(host.size()) + host;
            request += char(port >> 8);
            request += char(port & 0xFF);
            client.write(request);
            // The method reply is dropped so that only the connect reply is returned. Ten bytes
            // cover a reply with an IPv4 bound address, and the reply's second byte is the reply
            // code, zero on success.
            reply.clear();
            waitUntil([&] { return (reply += client.readAll()).size() >= 10; }, 3000);
            return reply;
        }
        // A CONNECT reply is complete once the blank line after the status head arrives.
        client.write("CONNECT " + host + ":" + QByteArray::number(port) + " HTTP/1.1\r\n\r\n");
        waitUntil([&] { return (reply += client.readAll()).contains("\r\n\r\n"); }, 3000);
        return reply;
    }

    StandinProcess core;
    HoldingServer destination;
};

TEST_F(ConnectionsTest, PlainHttpIsTrackedAndClosedByDelete)
{
    // With nothing open, the list is reported as null and every total is zero.
    RawResponse empty = call("GET", "/connections");
    EXPECT_EQ(empty.body, "{\"downloadTotal\":0,\"uploadTotal\":0,\"connections\":null,\"memory\":0}\n");

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(core.mixedPort()));
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000));
    const QByteArray target = "127.0.0.1:" + QByteArray::number(destination.port());
    // This is an absolute-form request carrying a proxy-only header. The destination must receive
    // it rewritten to origin form, with that header removed.
    client.write("GET http://" + target + "/page?q=1 HTTP/1.1\r\nHost: " + target + "\r\nProxy-Connection: keep-alive\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(waitUntil([&] { return (answer += client.readAll()).contains("hello"); }, 3000));
    EXPECT_TRUE(destination.received().startsWith("GET /page?q=1 HTTP/1.1\r\n")) << destination.received().toStdString();
    EXPECT_FALSE(destination.received().contains("Proxy-Connection"));

    json connection = connectionFrom(client);
    ASSERT_TRUE(connection.is_object()) << connections().dump();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(connection["id"])).hasMatch());
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d)$)")
                    .match(QString::fromStdString(connection["start"])).hasMatch()) << connection["start"];
    const json &meta = connection["metadata"];
    EXPECT_EQ(meta["network"], "tcp");
    EXPECT_EQ(meta["type"], "HTTP");
    EXPECT_EQ(meta["destinationIP"], "127.0.0.1");
    EXPECT_EQ(meta["destinationPort"], std::to_string(destination.port()));
    EXPECT_EQ(meta["inboundPort"], std::to_string(core.mixedPort()));
    // host stays empty because the target was given as an IP literal.
    EXPECT_EQ(meta["host"], "");
    EXPECT_EQ(meta["dnsMode"], "normal");
    EXPECT_EQ(meta["processPath"], "");
    // Chains lists the outbound first and the group that chose it last. The rule is Match because
    // GEOIP,CN does not match a loopback address.
    EXPECT_EQ(connection["chains"], json({"node A", "proxy"}));
    EXPECT_EQ(connection["rule"], "Match");
    EXPECT_EQ(connection["rulePayload"], "");
    EXPECT_GT(connection["upload"].get<int>(), 0);
    // Download counts exactly the bytes the client received: the head plus the five-byte body.
    EXPECT_EQ(connection["download"].get<int>(), answer.size());

    // Deleting an unknown id still answers 204, and the held connection must stay open afterwards.
    EXPECT_EQ(call("DELETE", "/connections/not-a-connection").status, 204);
    EXPECT_EQ(destination.openSockets(), 1);
    RawResponse closed = call("DELETE", "/connections/" + QByteArray::fromStdString(connection["id"]));
    EXPECT_EQ(closed.status, 204);
    EXPECT_TRUE(closed.body.isEmpty());
    // Closing the tracked connection tears down both sides and removes it from the list.
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return destination.openSockets() == 0; }, 3000));
    EXPECT_TRUE(connections().is_null());
}

TEST_F(ConnectionsTest, ChainsFollowModeAndSelection)
{
    struct Case
    {
        const char *what;
        QByteArray patch;       // PATCH /configs body
        QByteArray globalPick;  // PUT /proxies/GLOBAL member, if any
        bool socks;
        json chains;
        std::string rule;
    };
    // Cases run in order against the same core, so each PATCH sets the mode for the cases that
    // follow, and a GLOBAL selection stays in place afterwards.
    const Case cases[] = {
        {"rule mode, GEOIP,CN misses loopback", R"({"mode":"rule"})", "", true, {"node A", "proxy"}, "Match"},
        {"global mode defaults to DIRECT", R"({"mode":"global"})", "", false, {"DIRECT", "GLOBAL"}, ""},
        {"global mode through a group", R"({"mode":"global"})", "proxy", true, {"node A", "proxy", "GLOBAL"}, ""},
        {"direct mode", R"({"mode":"direct"})", "", false, {"DIRECT"}, ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(call("PATCH", "/configs", c.patch).status, 204);
        if (!c.globalPick.isEmpty()) {
            ASSERT_EQ(call("PUT", "/proxies/GLOBAL", "{\"name\":\"" + c.globalPick + "\"}").status, 204);
        }
        QTcpSocket client;
        QByteArray reply = openTunnel(client, c.socks, "127.0.0.1", destination.port());
        // A SOCKS5 success reply starts with version 5 and reply code 0; a CONNECT success starts
        // with a 200 status line.
        EXPECT_TRUE(c.socks ? reply.startsWith(QByteArray("\x05\x00", 2)) : reply.startsWith("HTTP/1.1 200"))
            << c.what;
        json connection = connectionFrom(client);
        ASSERT_TRUE(connection.is_object()) << c.what;
        EXPECT_EQ(connection["chains"], c.chains) << c.what;
        EXPECT_EQ(connection["rule"], c.rule) << c.what;
        // The inbound type follows the protocol used: Socks5 for SOCKS and HTTPS for a CONNECT
        // tunnel.
        EXPECT_EQ(connection["metadata"]["type"], c.socks ? "Socks5" : "HTTPS") << c.what;
    }
    // Deleting without an id closes every tracked connection, which the destination sees as all
    // its sockets closing.
    EXPECT_EQ(call("DELETE", "/connections").status, 204);
    EXPECT_TRUE(waitUntil([&] { return destination.openSockets() == 0; }, 3000));
}

TEST_F(ConnectionsTest, OnlyLoopbackDestinationsAreDialled)
{
    QTcpSocket viaConnect;
    // A non-loopback IP over CONNECT is refused with 502 rather than dialled.
    EXPECT_TRUE(openTunnel(viaConnect, false, "192.0.2.1", 80).startsWith("HTTP/1.1 502"));
    QTcpSocket viaSocks;
    QByteArray reply = openTunnel(viaSocks, true, "example.com", 80);
    ASSERT_GE(reply.size(), 2);
    // A non-loopback name over SOCKS5 gets a non-zero reply code.
    EXPECT_NE(reply.at(1), 0);
    QTcpSocket byName;
    EXPECT_TRUE(openTunnel(byName, true, "localhost", destination.port()).startsWith(QByteArray("\x05\x00", 2)));
    // A loopback name is dialled, and the name is kept as host in the metadata.
    EXPECT_EQ(connectionFrom(byName)["metadata"]["host"], "localhost");
    // Only the successful tunnel is tracked; refused attempts leave no entry.
    EXPECT_EQ(connections().size(), 1u);
}

// Reads unmasked text frames off a raw WebSocket connection.
QList<QByteArray> readFrames(QByteArray &buffer)
{
    QList<QByteArray> frames;
    // Each pass takes one whole frame off the front of buffer. An incomplete frame stops the loop
    // and stays in buffer for a later read.
    while (buffer.size() >= 2) {
        quint8 opcode = quint8(buffer.at(0)), length = quint8(buffer.at(1));
        // 0x81 marks a final text frame, and the high bit of the length byte is the mask bit.
        EXPECT_EQ(opcode, 0x81);
        EXPECT_LT(length, 0x80) << "server frames must not be masked";
        qint64 size = length & 0x7F;
        int offset = 2;
        // Lengths of 126 and 127 mean the real length follows as a 16-bit or 64-bit big-endian
        // number. For example, bytes 0x81 0x7E 0x01 0x00 give size 256, with the payload starting
        // at offset 4.
        if (size == 126) {
            if (buffer.size() < 4) break;
            size = qFromBigEndian<quint16>(buffer.constData() + 2);
            offset = 4;
        } else if (size == 127) {
            if (buffer.size() < 10) break;
            size = qint64(qFromBigEndian<quint64>(buffer.constData() + 2));
            offset = 10;
        }
        if (buffer.size() < offset + size) break;
        frames.append(buffer.mid(offset, int(size)));
        buffer.remove(0, offset + int(size));
    }
    return frames;
}

TEST_F(ConnectionsTest, WebSocketSendsSnapshotAtOnceThenEveryInterval)
{
    struct Case
    {
        QByteArray query;
        int minFrames;
        int maxFrames;
    };
    // Within the 450 ms wait, an interval of 100 ms gives the first snapshot at once plus several
    // more. Interval 0 and no interval each give exactly one frame, and a non-numeric interval
    // gives none.
    const Case cases[] = {{"?interval=100", 3, 8}, {"?interval=0", 1, 1}, {"?interval=abc", 0, 0}, {"", 1, 1}};
    for (const Case &c : cases) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(core.apiPort()));
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
        // Any base64 client key works here; the server must answer with the accept value derived
        // from it.
        const QByteArray key = "x3JJHMbDL1EzLkh9GBhXDw==";
        socket.write("GET /connections" + c.query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + key +
                     "\r\nAuthorization: Bearer " + core.secret() + "\r\n\r\n");
        QByteArray data;
        ASSERT_TRUE(waitUntil([&] { return (data += socket.readAll()).contains("\r\n\r\n"); }, 3000));
        // The handshake head is cut off so that data holds only frame bytes.
        QByteArray head = data.left(data.indexOf("\r\n\r\n"));
        data.remove(0, head.size() + 4);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 101")) << head.toStdString();
        // The expected accept value is the SHA-1 of the key joined with the WebSocket protocol's
        // fixed GUID, encoded in base64.
        QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                     QCryptographicHash::Sha1).toBase64();
        EXPECT_TRUE(head.contains("Sec-WebSocket-Accept: " + accept));

        settle(450);  // below the default interval of one second
        data += socket.readAll();
        QList<QByteArray> frames = readFrames(data);
        EXPECT_GE(frames.size(), c.minFrames) << c.query.toStdString();
        EXPECT_LE(frames.size(), c.maxFrames) << c.query.toStdString();
        for (const QByteArray &frame : frames) {
            EXPECT_TRUE(frame.endsWith("\n"));
            json snapshot = json::parse(frame.toStdString());
            // No proxy traffic is made in this test, so every snapshot has a null connections
            // list.
            EXPECT_TRUE(snapshot["connections"].is_null());
            EXPECT_TRUE(snapshot.contains("downloadTotal"));
        }
    }
}

TEST_F(ConnectionsTest, QtWebSocketClientReceivesSnapshots)
{
    QWebSocket socket;
    QStringList messages;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) { messages << text; });
    QNetworkRequest request(QUrl("ws://127.0.0.1:" + QString::number(core.apiPort()) + "/connections?interval=200"));
    request.setRawHeader("Authorization", "Bearer " + core.secret());
    socket.open(request);
    // With a 200 ms interval, two messages mean the first snapshot and at least one periodic
    // snapshot have arrived.
    ASSERT_TRUE(waitUntil([&] { return messages.size() >= 2; }, 3000)) << socket.errorString().toStdString();
    EXPECT_TRUE(messages.front().endsWith("\n"));
    EXPECT_TRUE(json::parse(messages.front().toStdString())["connections"].is_null());
}

}  // namespace
