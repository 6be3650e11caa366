// The account client against peers that misbehave on purpose: a reply far too large, a reply that
// drips a byte a second, and a plain-http endpoint on the network that must never see a password
// or a token.
#include "accountclientfixture.h"
#include "recordinghttpserver.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace vorta;
using namespace vorta::test;
using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/api/client/v3/getconfig");

// Answers every request with a success status and then a body that is either huge (sent as fast
// as the client reads it) or trickles in one byte a second. Counts what it managed to send.
class HostileServer : public QObject {
public:
    enum class Mode { HugeWithLength, HugeWithoutLength, Drip };
    static constexpr qint64 kHuge = 50LL * 1024 * 1024;

    explicit HostileServer(Mode mode) : m_mode(mode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { start(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    qint64 sent() const { return m_sent; }

private:
    void start(QTcpSocket *socket)
    {
        if (socket->property("started").toBool() || !socket->readAll().contains("\r\n\r\n"))
            return;
        socket->setProperty("started", true);
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (m_mode == Mode::HugeWithLength)
            head += "Content-Length: " + QByteArray::number(kHuge) + "\r\n";
        else if (m_mode == Mode::Drip)
            // A length within the cap: only the time limit can end this reply.
            head += "Content-Length: " + QByteArray::number(1024 * 1024) + "\r\n";
        else
            head += "Connection: close\r\n";
        socket->write(head + "\r\n{\"ret\": 1, \"data\": \"");
        if (m_mode == Mode::Drip) {
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] { m_sent += socket->write("x"); });
            timer->start(1s);
            return;
        }
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pour(socket); });
        pour(socket);
    }
    void pour(QTcpSocket *socket)
    {
        static const QByteArray chunk(256 * 1024, 'x');
        while (m_sent < kHuge && socket->bytesToWrite() < 2 * chunk.size() && socket->state() == QAbstractSocket::ConnectedState)
            m_sent += socket->write(chunk);
    }

    Mode m_mode;
    QTcpServer m_server;
    qint64 m_sent = 0;
};

// An IPv4 address of this machine that is not loopback, for an endpoint "on the network".
std::optional<QHostAddress> networkAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    return std::nullopt;
}

}  // namespace

TEST_F(AccountClientTest, AHugeReplyIsCutOffWithAClearError)
{
    for (const auto mode : {HostileServer::Mode::HugeWithLength, HostileServer::Mode::HugeWithoutLength}) {
        SCOPED_TRACE(mode == HostileServer::Mode::HugeWithLength ? "announced length" : "no length");
        HostileServer server(mode);
        auto client = makeClient(server.url());
        const auto result = run(client->get(kPath));
        EXPECT_APP_FAILURE(result, "服务器返回的数据过大", std::nullopt);
        EXPECT_LT(server.sent(), HostileServer::kHuge) << "the client read the whole reply";
    }
}

TEST_F(AccountClientTest, AReplyThatDripsIsCutOffAtTheTotalTimeLimit)
{
    HostileServer server(HostileServer::Mode::Drip);
    ApiClientOptions options;
    options.baseUrl = server.url();
    options.preferences = &prefs;
    options.totalTimeout = 4s;  // shorter than the 20 s of the build, to keep the test quick
    ApiHttpClient client(std::move(options));
    QElapsedTimer clock;
    clock.start();
    const auto result = run(client.get(kPath));
    EXPECT_APP_FAILURE(result, "响应超时", std::nullopt);
    EXPECT_GE(clock.elapsed(), 3900);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_GE(server.sent(), 2) << "the bytes kept coming, so the receive time-out never fired";
}

TEST_F(AccountClientTest, CredentialsNeverGoOverPlainHttpToTheNetwork)
{
    const auto address = networkAddress();
    if (!address)
        GTEST_SKIP() << "no network address besides loopback";
    RecordingHttpServer network(QHostAddress(QHostAddress::AnyIPv4));
    network.answer(kPath.toUtf8(), 200, R"({"ret": 1, "data": {}})");
    network.answer("/api/client/v3/login", 200, R"({"ret": 1, "data": {}})");
    const QString networkUrl = QStringLiteral("http://%1:%2").arg(address->toString()).arg(network.port());

    // The plain-http endpoint on the network is skipped for the login and the token, and the
    // request goes on to the next endpoint (the stand-in, https in real builds, loopback here).
    auto client = makeClient(networkUrl, {standin.url()});
    const nlohmann::ordered_json login = {{"email", "demo@vorta.example"}, {"password", "vorta-demo"}};
    EXPECT_TRUE(run(client->post(QStringLiteral("/api/client/v3/login"), login)).ok());
    store("token", QStringLiteral("secret-token"));
    client = makeClient(networkUrl, {standin.url()});
    EXPECT_TRUE(run(client->get(kPath)).ok());
    EXPECT_TRUE(network.requests().isEmpty()) << "credentials reached a plain-http endpoint";

    // Without a password or a token the same endpoint is used.
    run(prefs.deleteKey(QStringLiteral("token")));
    client = makeClient(networkUrl, {standin.url()});
    EXPECT_TRUE(run(client->get(kPath)).ok());
    ASSERT_EQ(network.requests().size(), 1);
    EXPECT_FALSE(network.requests().first().headers.contains("authorization"));
}
