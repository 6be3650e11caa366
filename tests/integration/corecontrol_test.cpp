// The core control client against the stand-in core (and, for replies no core sends, a
// loopback server with a fixed answer).

#include "integration/coreengine_fixture.h"

#include "app/engine/configbuilder.h"
#include "app/engine/configtoyaml.h"
#include "app/settings/paths.h"
#include "support/corefixtures.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace vorta;
using namespace vorta::test;

namespace {

// Answers every request on loopback with one fixed HTTP response.
class FixedAnswerServer {
public:
    // Listens on a free loopback port. On each accepted socket, readyRead drains what has arrived,
    // writes the fixed status line, headers and body with Content-Length taken from the body's
    // byte size, and then closes the socket. The reason phrase is a fixed "X".
    explicit FixedAnswerServer(QByteArray body, int status = 200)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // body and status are captured by value, so they stay valid after the constructor returns.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, body, status] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is the context object, so this connection is dropped once the socket
                // is destroyed.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body, status] {
                    socket->readAll();
                    socket->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Type: application/json\r\n"
                                                 "Content-Length: %2\r\nConnection: close\r\n\r\n")
                                      .arg(status)
                                      .arg(body.size())
                                      .toLatin1() +
                                  body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // The host:port form that setApi takes.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

}  // namespace

// The core answers every PUT /configs with 400. changeConfig tries five times, as the request log
// shows, and the final error carries the core's own message.
TEST_F(CoreEngineTest, RefusedConfigurationIsTriedFiveTimesThenReportedWithTheCoresMessage)
{
    logRequests();
    setEnv("STANDIN_CORE_STATUS", "PUT /configs=400:rules[1] [MATCH,proxy] error: proxy [proxy] not found");
    startCore();
    const Status changed = run(m_core->changeConfig(Files::makeInitProxyConfig()));
    ASSERT_FALSE(changed.ok());
    EXPECT_TRUE(changed.error().message.contains(QStringLiteral("proxy [proxy] not found")))
        << qPrintable(changed.error().message);
    EXPECT_EQ(requests(QStringLiteral("PUT /configs")).size(), 5);
}

// Files written by saveConfigToFile load into the core both with mixed nodes and with an empty
// node list.
TEST_F(CoreEngineTest, GeneratedFilesAreAcceptedByTheCore)
{
    startCore();
    const struct {
        const char *name;
        QList<NodeMode> nodes;
    } cases[] = {{"mixed nodes", mixedNodes()}, {"no nodes", {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(m_service->saveConfigToFile(Files::makeProxyConfig(), c.nodes)).ok());
        const Status loaded = run(m_core->changeConfig(Files::makeProxyConfig()));
        EXPECT_TRUE(loaded.ok()) << qPrintable(loaded.error().message);
    }
    // Selecting a node by a name that needs quoting in YAML and encoding in JSON.
    ASSERT_TRUE(run(m_service->saveConfigToFile(Files::makeProxyConfig(), mixedNodes())).ok());
    ASSERT_TRUE(run(m_core->changeConfig(Files::makeProxyConfig())).ok());
    // "香港 01" has a space and non-ASCII text, and "123" would be read as a number in YAML if left
    // unquoted. Both must select; "SS without cipher" is refused.
    EXPECT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("香港 01"))));
    EXPECT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("123"))));
    EXPECT_FALSE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("SS without cipher"))));
}

TEST_F(CoreEngineTest, GroupNamesArePercentEncodedInThePath)
{
    logRequests();
    startCore();
    // The space, the non-ASCII text and the slash must all be percent-encoded; an unencoded slash
    // would split the path.
    const QString group = QStringLiteral("选择 组/1");
    ClashConfig config = ConfigBuilder::proxyConfig(mixedNodes(), fixedSettings()).config;
    config.secret = m_config->coreSecret();
    config.externalController = m_config->clashCoreApiAddress();
    config.proxyGroups->push_back(ProxyGroup{group, QStringLiteral("select"), {QStringLiteral("香港 01"), QStringLiteral("Vless 05")}});
    const QString path = Paths::config() + QStringLiteral("/groups.yaml");
    ASSERT_TRUE(ClashService::writeFileAtomically(path, ConfigToYaml::toYaml(config).toUtf8()).ok());
    ASSERT_TRUE(run(m_core->changeConfig(path)).ok());

    EXPECT_TRUE(run(m_core->fetchSetProxieGroup(group, QStringLiteral("Vless 05"))));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(group));
    // The core logs the raw, still-encoded path, so the check compares it against
    // QUrl::toPercentEncoding of the group name.
    EXPECT_EQ(requests(QStringLiteral("PUT /proxies/")).last(),
              QStringLiteral("PUT /proxies/%1 auth=yes").arg(encoded));
    // Selecting in a group the core does not know returns false.
    EXPECT_FALSE(run(m_core->fetchSetProxieGroup(QStringLiteral("no such group"), QStringLiteral("x"))));
}

TEST_F(CoreEngineTest, ModeChangeReadsTheSettingsBackWhateverTheAnswer)
{
    logRequests();
    startCore();
    // The cached settings follow what the core reports back after the update.
    ASSERT_TRUE(run(m_core->fetchConfigUpdate(nlohmann::json{{"mode", "global"}})).ok());
    EXPECT_EQ(m_core->clashCoreConfig().mode, QStringLiteral("global"));

    // An invalid value is refused with 400; the settings are still read back.
    const int before = int(requests(QStringLiteral("GET /configs")).size());
    // Even when the core refuses the value, the call reports ok, makes exactly one more GET
    // /configs, and leaves the cached mode at "global".
    ASSERT_TRUE(run(m_core->fetchConfigUpdate(nlohmann::json{{"mode", "sideways"}})).ok());
    EXPECT_EQ(requests(QStringLiteral("GET /configs")).size(), before + 1);
    EXPECT_EQ(requests().last(), QStringLiteral("GET /configs auth=yes"));
    EXPECT_EQ(m_core->clashCoreConfig().mode, QStringLiteral("global"));
}

TEST_F(CoreEngineTest, WrongSecretIsRefusedAndEmptySecretStillSendsTheHeader)
{
    startCore();
    const QString address = m_core->apiAddress();
    // A wrong secret makes selection fail, while updateVersion still returns ok, only with no
    // version.
    m_core->setApi(address, QStringLiteral("wrong"));
    EXPECT_FALSE(run(m_core->fetchSetProxieGroup(QStringLiteral("GLOBAL"), QStringLiteral("DIRECT"))));
    const auto version = run(m_core->updateVersion());
    ASSERT_TRUE(version.ok());
    EXPECT_FALSE(version->has_value());

    m_core->setApi(address, QString());
    // With an empty secret the Authorization header is still sent, as "Bearer " with nothing after
    // it.
    EXPECT_EQ(m_core->apiHeaders().value("Authorization"), QByteArray("Bearer "));
    m_core->setApi(address, m_config->coreSecret());
    EXPECT_TRUE(run(m_core->fetchSetProxieGroup(QStringLiteral("GLOBAL"), QStringLiteral("DIRECT"))));
}

TEST_F(CoreEngineTest, HungCoreDoesNotHangTheClient)
{
    // The core never answers these three requests. Each request times out after 800 ms and each
    // config load after 300 ms, so the five config loads fail in about 1.5 s, well under the 4 s
    // bound.
    setEnv("STANDIN_CORE_HANG", "GET /version;PUT /configs;GET /connections");
    m_core->setRequestTimeout(std::chrono::milliseconds(800));
    m_core->setConfigLoadTimeout(std::chrono::milliseconds(300));
    startCore();  // its version request times out and is not an error

    QElapsedTimer clock;
    clock.start();
    const auto version = run(m_core->updateVersion());
    ASSERT_TRUE(version.ok());
    EXPECT_FALSE(version->has_value());
    EXPECT_LT(clock.elapsed(), 2000);

    clock.restart();
    const auto connections = run(m_core->fetchConnection());
    ASSERT_TRUE(connections.ok());
    EXPECT_FALSE(connections->has_value());
    EXPECT_LT(clock.elapsed(), 2000);

    clock.restart();
    const Status changed = run(m_core->changeConfig(Files::makeInitProxyConfig()));
    EXPECT_FALSE(changed.ok());
    EXPECT_LT(clock.elapsed(), 4000);  // five attempts of 300 ms
}

TEST_F(CoreEngineTest, UnreachableCoreFailsTheProbeAndNothingElse)
{
    // freePort gives a port where nothing is listening. Only the probe and the config change
    // report errors; updateConfig still returns ok, selection returns false, and the connection
    // fetch returns ok with no value.
    m_core->setApi(QStringLiteral("127.0.0.1:%1").arg(freePort()), QStringLiteral("x"));
    EXPECT_FALSE(run(m_core->fetchHello()).ok());
    EXPECT_TRUE(run(m_core->updateConfig()).ok());
    EXPECT_FALSE(run(m_core->fetchSetProxieGroup(QStringLiteral("proxy"), QStringLiteral("a"))));
    const auto connections = run(m_core->fetchConnection());
    ASSERT_TRUE(connections.ok());
    EXPECT_FALSE(connections->has_value());
    EXPECT_FALSE(run(m_core->changeConfig(QStringLiteral("/nowhere.yaml"))).ok());

    // Before the first setApi there is no address at all.
    CoreController fresh;
    EXPECT_FALSE(run(fresh.fetchHello()).ok());
}

TEST_F(CoreEngineTest, RepliesOfTheWrongShapeReachTheCaller)
{
    const struct {
        const char *name;
        QByteArray body;
        // In every case the cached core config must stay exactly as it was before the call,
        // whether updateConfig fails or not.
        bool configFails;  // updateConfig
    } cases[] = {
        {"no tproxy-port",
         R"({"port":0,"socks-port":0,"redir-port":0,"mixed-port":1,"allow-lan":true,"bind-address":"*","mode":"rule","log-level":"info","ipv6":false})",
         true},
        {"not JSON", "<html>", false},  // the console line, no result
        {"array", "[]", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixedAnswerServer server(c.body);
        CoreController core;
        core.setApi(server.address(), QStringLiteral("x"));
        const ClashCoreConfig before = core.clashCoreConfig();
        EXPECT_EQ(run(core.updateConfig()).ok(), !c.configFails);
        EXPECT_EQ(core.clashCoreConfig(), before);
    }

    // A connection entry without metadata makes the snapshot fail with an error that mentions
    // metadata.
    FixedAnswerServer badSnapshot(R"({"downloadTotal":0,"uploadTotal":0,"connections":[{"id":"x"}]})");
    CoreController core;
    core.setApi(badSnapshot.address(), QStringLiteral("x"));
    const auto snapshot = run(core.fetchConnection());
    ASSERT_FALSE(snapshot.ok());
    EXPECT_TRUE(snapshot.error().message.contains(QStringLiteral("metadata")));

    // fetchHello rejects a JSON array and accepts an object, returning it unchanged.
    FixedAnswerServer helloArray("[1]");
    core.setApi(helloArray.address(), QStringLiteral("x"));
    EXPECT_FALSE(run(core.fetchHello()).ok());
    FixedAnswerServer helloObject(R"({"hello":"mihomo"})");
    core.setApi(helloObject.address(), QStringLiteral("x"));
    const auto hello = run(core.fetchHello());
    ASSERT_TRUE(hello.ok());
    ASSERT_TRUE(hello->has_value());
    EXPECT_EQ((**hello)["hello"], "mihomo");
}

TEST_F(CoreEngineTest, ProxyConfigFallsBackToThePlainPort)
{
    FixedAnswerServer server(
        R"({"port":7890,"socks-port":0,"redir-port":0,"tproxy-port":0,"mixed-port":0,"allow-lan":false,"bind-address":"*","mode":"rule","log-level":"info","ipv6":false})");
    CoreController core;
    // Before any update the HTTP proxy is built from port 0.
    EXPECT_EQ(core.proxyConfig().http, QStringLiteral("127.0.0.1:0"));
    core.setApi(server.address(), QString());
    ASSERT_TRUE(run(core.updateConfig()).ok());
    // With mixed-port 0 the plain port 7890 is used for both HTTP and HTTPS.
    EXPECT_EQ(core.proxyConfig().http, QStringLiteral("127.0.0.1:7890"));
    EXPECT_EQ(core.proxyConfig().https, QStringLiteral("127.0.0.1:7890"));
}
