// Connections through the core's mixed port: selecting a node, listing the connections through
// it, closing exactly those, and the live stream of snapshots.

#include "integration/coreengine_fixture.h"

#include "app/settings/paths.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

using namespace vorta;
using namespace vorta::test;

namespace {

// Each node has the same host, port and password, and only the name differs, so the connection
// chains tell which node carried a connection.
NodeMode trojanNode(const QString &name)
{
    NodeMode node;
    node.type = QStringLiteral("trojan");
    node.name = name;
    node.host = QStringLiteral("node.example.net");
    node.port = 443;
    node.passwd = QStringLiteral("pw");
    return node;
}

// Adds a local TCP target and a running core with the two-node file loaded, so connections can be
// opened through the mixed port.
class CoreTrafficTest : public CoreEngineTest {
protected:
    void SetUp() override
    {
        CoreEngineTest::SetUp();
        // Port 0 lets the system pick a free port; serverPort() gives it back later.
        ASSERT_TRUE(m_target.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_target, &QTcpServer::newConnection, [this] {
            // One newConnection signal can cover several pending sockets, so the loop drains them
            // all.
            while (QTcpSocket *socket = m_target.nextPendingConnection())
                m_accepted << socket;
        });
        startCore();
        const QList<NodeMode> nodes{trojanNode(QStringLiteral("Node A")), trojanNode(QStringLiteral("Node B"))};
        ASSERT_TRUE(run(m_service->saveConfigToFile(Files::makeProxyConfig(), nodes)).ok());
        const Status reloaded = run(m_service->reloadClashCore());
        ASSERT_TRUE(reloaded.ok()) << qPrintable(reloaded.error().text());
    }

    void TearDown() override
    {
        // The fixture owns the client sockets and deletes them before the base TearDown runs.
        qDeleteAll(m_clients);
        CoreEngineTest::TearDown();
    }

    // A TCP connection through the core's mixed port to the local target (HTTP CONNECT).
    QTcpSocket *openThroughCore()
    {
        auto *socket = new QTcpSocket;
        m_clients << socket;
        // NoProxy keeps Qt from sending the connection to the mixed port through an application or
        // system proxy.
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(QHostAddress::LocalHost, quint16(m_config->clashCoreMixedPort()));
        // The count is taken before the CONNECT request, so the wait at the end sees the target
        // accept this particular tunnel.
        const int accepted = int(m_accepted.size());
        EXPECT_TRUE(waitUntil([socket] { return socket->state() == QAbstractSocket::ConnectedState; }));
        const QByteArray target = QStringLiteral("127.0.0.1:%1").arg(m_target.serverPort()).toLatin1();
        socket->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        QByteArray answer;
        // Reads pile up until the blank line that ends the response head; the status line is
        // checked only after that.
        EXPECT_TRUE(waitUntil([&] {
            answer += socket->readAll();
            return answer.contains("\r\n\r\n");
        }));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
        EXPECT_TRUE(waitUntil([&] { return m_accepted.size() > accepted; }));
        return socket;
    }

    // Returns the id of each connection whose chains list names the node.
    QStringList idsThrough(const Connect &snapshot, const QString &node) const
    {
        QStringList ids;
        for (const auto &connection : snapshot.connections)
            if (connection.chains.contains(node))
                ids << connection.id;
        return ids;
    }

    QTcpServer m_target;
    QList<QTcpSocket *> m_accepted;
    QList<QTcpSocket *> m_clients;
};

}  // namespace

TEST_F(CoreTrafficTest, ClosingTheConnectionsThroughANodeEndsExactlyThose)
{
    // When there are no connections the core sends null for the list, and fetchConnection must
    // still give a snapshot with an empty list.
    const auto empty = run(m_core->fetchConnection());
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty->has_value());
    EXPECT_TRUE((*empty)->connections.isEmpty());  // the core sends null here

    // Opens two connections while Node B is selected and one after Node A is selected, so the
    // snapshot has 2 through B and 1 through A.
    ASSERT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("Node B"))));
    QTcpSocket *viaB1 = openThroughCore();
    QTcpSocket *viaB2 = openThroughCore();
    ASSERT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("Node A"))));
    QTcpSocket *viaA = openThroughCore();

    const auto snapshot = run(m_core->fetchConnection());
    ASSERT_TRUE(snapshot.ok()) << qPrintable(snapshot.error().message);
    ASSERT_TRUE(snapshot->has_value());
    const QStringList throughB = idsThrough(**snapshot, QStringLiteral("Node B"));
    ASSERT_EQ(throughB.size(), 2);
    ASSERT_EQ(idsThrough(**snapshot, QStringLiteral("Node A")).size(), 1);
    for (const auto &connection : (*snapshot)->connections) {
        // The last element of each chain is the group "proxy", and every connection goes to the
        // target's port.
        EXPECT_EQ(connection.chains.last(), QStringLiteral("proxy"));
        EXPECT_EQ(connection.metadata.destinationPort, QString::number(m_target.serverPort()));
    }

    // Closes only B's two connections by id; A's connection must survive.
    for (const QString &id : throughB)
        EXPECT_TRUE(run(m_core->fetchCloseConnections(id)).ok());
    const auto closed = [](QTcpSocket *socket) { return socket->state() == QAbstractSocket::UnconnectedState; };
    EXPECT_TRUE(waitUntil([&] { return closed(viaB1) && closed(viaB2); }));
    EXPECT_FALSE(closed(viaA));

    // The connection through A still carries data.
    viaA->write("ping");
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        // It is not known which accepted socket belongs to A's tunnel, so all of them are read.
        for (QTcpSocket *socket : m_accepted)
            received += socket->readAll();
        return received.contains("ping");
    }));
    const auto after = run(m_core->fetchConnection());
    ASSERT_TRUE(after.ok() && after->has_value());
    // Only A's connection is left in the core's list.
    EXPECT_EQ((*after)->connections.size(), 1);
}

TEST_F(CoreTrafficTest, TheStreamDeliversSnapshots)
{
    openThroughCore();
    // Opens the live stream of snapshots; the connection opened just before must show up in its
    // first message.
    std::unique_ptr<QWebSocket> socket = CoreController::openConnectionsWs(m_core->connectionsRequest());
    QList<QString> messages;
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&](const QString &text) { messages << text; });
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); })) << qPrintable(socket->errorString());

    // One text frame is parsed into the same Connect type that fetchConnection returns.
    const auto parsed = Connect::fromMessage(messages.first().toUtf8());
    ASSERT_TRUE(parsed.ok()) << qPrintable(parsed.error().message);
    ASSERT_TRUE(parsed->has_value());
    ASSERT_EQ((*parsed)->connections.size(), 1);
    EXPECT_EQ((*parsed)->connections.first().metadata.network, QStringLiteral("tcp"));
    socket->close();
}

TEST_F(CoreTrafficTest, SwitchingTheNodeMovesExistingConnectionsToIt)
{
    // Rule mode: the "proxy" group. Connections through the old node end (their programs
    // reconnect through the new one); those already on the new node stay.
    ASSERT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("Node B"))));
    QTcpSocket *viaB = openThroughCore();
    ASSERT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("Node A"))));
    QTcpSocket *viaA = openThroughCore();

    // In rule mode, switching to B closes the connection through A and leaves the one through B
    // open.
    run(m_global->switchNode(QStringLiteral("Node B")));
    const auto closed = [](QTcpSocket *socket) { return socket->state() == QAbstractSocket::UnconnectedState; };
    EXPECT_TRUE(waitUntil([&] { return closed(viaA); }));
    EXPECT_FALSE(closed(viaB));
    // This second connection through B makes the expected count 0 through A and 2 through B.
    QTcpSocket *nextB = openThroughCore();
    // The core drops a closed connection from its list a moment after the socket ends.
    const auto throughNodes = [&](qsizetype viaA, qsizetype viaB) {
        const auto snapshot = run(m_core->fetchConnection());
        return snapshot.ok() && snapshot->has_value() && idsThrough(**snapshot, QStringLiteral("Node A")).size() == viaA &&
               idsThrough(**snapshot, QStringLiteral("Node B")).size() == viaB;
    };
    EXPECT_TRUE(waitUntil([&] { return throughNodes(0, 2); }));

    // Global mode: the switch goes to the "GLOBAL" group, which then carries new traffic; what
    // still ran through the other node ends.
    ASSERT_TRUE(run(m_global->updateMode(QStringLiteral("global"))).ok());
    run(m_global->switchNode(QStringLiteral("Node A")));
    EXPECT_TRUE(waitUntil([&] { return closed(viaB) && closed(nextB); }));
    QTcpSocket *globalA = openThroughCore();
    const auto snapshot = run(m_core->fetchConnection());
    ASSERT_TRUE(snapshot.ok() && snapshot->has_value());
    // A chain lists the node first and the group last.
    const QStringList globalChain{QStringLiteral("Node A"), QStringLiteral("GLOBAL")};
    const auto &connections = (*snapshot)->connections;
    EXPECT_TRUE(std::any_of(connections.begin(), connections.end(),
                            [&](const auto &connection) { return connection.chains == globalChain; }));

    // A node the core does not know changes nothing, closes nothing and reports nothing.
    run(m_global->switchNode(QStringLiteral("no such node")));
    spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(closed(globalA));
    EXPECT_TRUE(m_global->errorMessage().isEmpty());
}
