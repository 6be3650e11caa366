// Connecting and disconnecting end to end: the client's own core or our service, the stand-in
// core started from the temporary asset folder, nodes from the stand-in account service.

#include "clientfixture.h"
#include "recordinghttpserver.h"

#include "app/account/records/jsonmapper.h"
#include "app/base/logger.h"
#include "app/connection/connectionservice.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

using namespace vorta;
using namespace vorta::test;

namespace {

// One request to the stand-in account service (test control, not the client's account code).
nlohmann::json accountCall(const QByteArray &method, const QString &url, const QByteArray &token = {},
                           const QByteArray &body = {})
{
    // A local manager with proxying turned off, so the call goes straight to the loopback service
    // even if the environment configures a proxy.
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    // The content type is set only when there is a body; the node list GET sends none.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The reply is owned here and deleted on return; waitUntil keeps the event loop turning until
    // it finishes.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    waitUntil([&reply] { return reply->isFinished(); });
    // Parsing with exceptions off turns an empty or non-JSON body into a discarded value instead
    // of a throw, so the callers' checks such as is_array fail and print the dump.
    return nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
}

// The line logger's lines while it lives.
struct LogLines {
    // Subscribes to the logger's "log" event for this object's lifetime and keeps the handle so
    // the destructor can unsubscribe. The callback captures this, so unsubscribing stops it from
    // writing into a destroyed object.
    LogLines()
        : handle(log().event().on(QStringLiteral("log"), [this](const QVariant &line) { lines << line.toString(); }))
    {
    }
    ~LogLines() { log().event().off(handle); }
    // Substring match against any recorded line, so "unsupported node" is found inside a longer
    // line that carries the core's message.
    bool contains(const QString &text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&text](const QString &line) { return line.contains(text); });
    }
    QStringList lines;
    // The id returned by on(), passed back to off().
    int handle;
};

// Each test gets a fresh ConnectionService over the fixture's global state, and every
// ConnectionStatus it reports is appended to states in order.
class ConnectionTest : public ClientFixture {
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        // gtest skips the test body after a fatal SetUp failure, so the service is not built on a
        // state that may be unusable.
        if (HasFatalFailure())
            return;
        connection = std::make_unique<ConnectionService>(*global, [this](ConnectionStatus status) { states << status; });
        // 100 ms keeps these tests quick; the end-to-end user test raises it to 2 seconds.
        connection->setSwitchDelay(std::chrono::milliseconds(100));
    }

    // The account's node list, as the home screen has it after signing in.
    void loadAccountNodes()
    {
        // The process is stored in the fixture member so it outlives this method; the reference
        // only shortens the name.
        ChildProcess &account = accountService;
        // Port 0 lets the service choose a free port. It prints its base URL as its first output
        // line, and that line is read next.
        ASSERT_TRUE(account.start(binPath(QStringLiteral("standin-account")), {QStringLiteral("--port"), QStringLiteral("0")}));
        const QString url = account.firstLine().trimmed();
        // An ASSERT in a void helper returns only from the helper. The calling test keeps running
        // with no node list set, and its later expectations fail as well.
        ASSERT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();
        const auto login = accountCall("POST", url + QStringLiteral("/api/client/v3/login"), {},
                                       R"({"email":"demo@vorta.example","password":"vorta-demo"})");
        // If the login reply has no string token, this get throws instead of failing an assertion.
        const std::string token = login["data"]["access_token"].get<std::string>();
        const auto list = accountCall("GET", url + QStringLiteral("/api/client/v4/nodes?vless=0"), QByteArray::fromStdString(token));
        ASSERT_TRUE(list["data"].is_array()) << list.dump();
        QList<NodeMode> nodes;
        for (const auto &item : list["data"]) {
            // The item is dumped and parsed again as ordered_json because the mapper reads that
            // type, while accountCall returns plain json.
            const auto node = jsonmapper::read<NodeMode>(nlohmann::ordered_json::parse(item.dump()));
            // read yields a result that holds an optional. Both the parse and the presence of a
            // node must hold before the double dereference below.
            ASSERT_TRUE(node.ok() && node.value()) << item.dump();
            nodes << **node;
        }
        ASSERT_FALSE(nodes.isEmpty());
        global->setNodes(nodes);
    }

    // The core's live connections whose chain holds `node`, while a request through the mixed
    // port to a local web server is open.
    int connectionsThrough(const QString &node)
    {
        // The server never answers /slow, so the request stays open while the core's connection
        // list is fetched.
        RecordingHttpServer web;
        web.hang("/slow");
        QNetworkAccessManager network;
        // Sending the request through the core's mixed port as an HTTP proxy makes the core carry
        // it through the selected node's chain.
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(mixedPort)));
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(web.port())))));
        // The request reaching the web server shows the core has forwarded it. A timeout returns
        // -1, which callers expecting 1 report as a failure.
        if (!waitUntil([&web] { return !web.requestsTo("/slow").isEmpty(); }))
            return -1;
        pointCoreClient();
        const auto snapshot = run(core->fetchConnection());
        // The hanging request is aborted only after the snapshot has been taken, so it is still
        // listed in the snapshot.
        reply->abort();
        if (!snapshot.ok() || !snapshot.value())
            return -1;
        // Counts the connections whose chain list names the node. One open request routed through
        // that node gives 1.
        int through = 0;
        for (const auto &connection : snapshot.value()->connections)
            through += connection.chains.contains(node) ? 1 : 0;
        return through;
    }

    // `expected` appears in `statuses` in this order (other lines may come between).
    static ::testing::AssertionResult inOrder(const QStringList &lines, const QStringList &expected)
    {
        // at indexes the next expected entry, and lines is scanned once. For lines A,X,B with
        // expected A,B, at reaches 2 and the check passes. With expected B,A, B matches at index
        // 2, no A follows, at stays 1 and the failure names "A".
        qsizetype at = 0;
        for (const QString &line : lines) {
            if (at < expected.size() && line == expected[at])
                ++at;
        }
        // An empty expected list passes at once. Otherwise at is below expected.size() here, so
        // expected[at] is the first entry that was never matched.
        if (at == expected.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "missing \"" << expected[at].toStdString() << "\" in "
                                             << lines.join(u'|').toStdString();
    }

    // Started only by loadAccountNodes; tests that never call it leave it unstarted.
    ChildProcess accountService;
    std::unique_ptr<ConnectionService> connection;
    // Tests clear this between phases so each check sees only the statuses of one call.
    QList<ConnectionStatus> states;
};

TEST_F(ConnectionTest, UserModeConnectsAndDisconnectsEndToEnd)
{
    loadAccountNodes();
    connection->setSwitchDelay(std::chrono::seconds(2));  // as the user gets it
    run(connection->coreInit(), std::chrono::seconds(40));
    EXPECT_EQ(global->statusMessage(), QStringLiteral("核心初始化完成"));
    ASSERT_EQ(clash->runningState(), RunningState::running);
    // Saved so the test can check that disconnecting restores the desktop's previous proxy mode.
    const QString before = proxyMode();

    // Cleared so that inOrder sees only the connect's messages and not those of coreInit.
    statuses.clear();
    run(connection->startConnection(), std::chrono::seconds(40));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(states, QList<ConnectionStatus>({ConnectionStatus::connecting, ConnectionStatus::connected}));
    EXPECT_TRUE(global->connected());
    // The reload message embeds the core API address, so the expected text is built from config.
    EXPECT_TRUE(inOrder(statuses, {QStringLiteral("正在启动连接..."), QStringLiteral("正在重新加载内核..."),
                                   QStringLiteral("切换配置..."),
                                   QStringLiteral("fetchReloadConfig") + config->clashCoreApiAddress() + QStringLiteral("..."),
                                   QStringLiteral("内核已重新加载"), QStringLiteral("连接成功")}));
    EXPECT_EQ(statuses.last(), QStringLiteral("连接成功"));
    ASSERT_TRUE(global->selectedNode().has_value());
    const QString node = global->selectedNode()->name.value_or(QString());
    EXPECT_TRUE(coreRunsNodeConfig());
    // Exactly one live connection goes through the selected node: the open request made inside
    // connectionsThrough.
    EXPECT_EQ(connectionsThrough(node), 1);

    // The desktop points at the core's mixed port.
    EXPECT_EQ(proxyMode(), QStringLiteral("'manual'"));
    EXPECT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
    EXPECT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")), QString::number(mixedPort));
    EXPECT_TRUE(global->systemProxyOn());

    // Both lists are cleared so the stop's output is checked on its own. For states only the last
    // entry is checked.
    statuses.clear();
    states.clear();
    run(connection->stopConnection());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_TRUE(inOrder(statuses, {QStringLiteral("正在断开连接..."), QStringLiteral("内核已重新加载"),
                                   QStringLiteral("已断开连接")}));
    EXPECT_EQ(states.last(), ConnectionStatus::disconnected);
    EXPECT_FALSE(global->connected());
    EXPECT_FALSE(coreRunsNodeConfig());
    // After disconnecting, the selected configuration is again the start-up file in the config
    // directory.
    EXPECT_EQ(config->selectedPath(), home.configDir() + QStringLiteral("/init_proxy.yaml"));
    EXPECT_EQ(proxyMode(), before);
    EXPECT_FALSE(global->systemProxyOn());
    // The core keeps running between connections.
    EXPECT_EQ(clash->runningState(), RunningState::running);
}

TEST_F(ConnectionTest, ConnectSelectsTheNodeOnceAndListsConnectionsOnce)
{
    loadAccountNodes();
    const QString log = home.path() + QStringLiteral("/core-requests.log");
    // Set before coreInit so the log path is already in place when the core starts.
    fakes.set("STANDIN_CORE_REQUEST_LOG", log.toUtf8());
    run(connection->coreInit(), std::chrono::seconds(40));
    ASSERT_EQ(clash->runningState(), RunningState::running);
    // Returns -1 if the log cannot be read, otherwise the number of lines starting with prefix.
    // The trailing space in "GET /connections " keeps a longer path such as /connections/<id> from
    // being counted.
    const auto count = [&log](const QString &prefix) {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        int lines = 0;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            lines += line.startsWith(prefix) ? 1 : 0;
        return lines;
    };
    // Baselines taken after coreInit, so requests made during start-up do not count toward the
    // connect.
    const int selectsBefore = count(QStringLiteral("PUT /proxies/"));
    const int listsBefore = count(QStringLiteral("GET /connections "));

    run(connection->startConnection(), std::chrono::seconds(40));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    ASSERT_TRUE(global->connected());
    // Nothing of the connect is left running that could still reach the core.
    spin(std::chrono::milliseconds(300));
    // A repeated node selection or a second connection listing would make a difference of 2.
    EXPECT_EQ(count(QStringLiteral("PUT /proxies/")) - selectsBefore, 1);
    EXPECT_EQ(count(QStringLiteral("GET /connections ")) - listsBefore, 1);
}

// The core was never started, so the connect fails: states go from connecting straight to
// disconnected, exactly one error combines the connect-failure prefix with the core-start failure,
// and the status message stays at the connect's first message.
TEST_F(ConnectionTest, UserModeWithTheCoreStoppedFailsWithOneMessage)
{
    loadAccountNodes();
    run(connection->startConnection());
    EXPECT_EQ(states, QList<ConnectionStatus>({ConnectionStatus::connecting, ConnectionStatus::disconnected}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("连接失败: ")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("内核启动失败")));
    EXPECT_EQ(global->statusMessage(), QStringLiteral("正在启动连接..."));
    EXPECT_FALSE(global->connected());
    // No system proxy set was recorded for the failed connect.
    EXPECT_EQ(proxyCounts->sets, 0);
}

TEST_F(ConnectionTest, CoreThatRefusesTheNodeFileFailsTheConnect)
{
    loadAccountNodes();
    // Every PUT /configs now gets a 400 carrying the core's message. coreInit still leaves the
    // core running, as the next assertion checks.
    fakes.set("STANDIN_CORE_STATUS", "PUT /configs=400:proxy 0: unsupported node");
    run(connection->coreInit(), std::chrono::seconds(40));
    ASSERT_EQ(clash->runningState(), RunningState::running);

    // Created only after init, so only lines logged during the connect are captured.
    const LogLines logged;
    // The longer wait leaves room for the repeated configuration load attempts before the connect
    // gives up.
    run(connection->startConnection(), std::chrono::seconds(60));
    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    // The user reads what failed and what to do; the core's own words go to the log.
    EXPECT_EQ(errors[0], QStringLiteral("连接失败: 代理内核没有接受配置，请重启 Vorta"));
    // The user-facing error hides the core's text, but the log must still carry it.
    EXPECT_TRUE(logged.contains(QStringLiteral("unsupported node"))) << logged.lines.join(u'|').toStdString();
    EXPECT_EQ(states.last(), ConnectionStatus::disconnected);
    EXPECT_FALSE(statuses.contains(QStringLiteral("连接成功")));
    EXPECT_FALSE(global->connected());
    EXPECT_EQ(proxyCounts->sets, 0);
    // After the refusal the core is back on the start-up file and not on the node configuration.
    EXPECT_FALSE(coreRunsNodeConfig());
    EXPECT_EQ(config->selectedPath(), home.configDir() + QStringLiteral("/init_proxy.yaml"));
}

TEST_F(ConnectionTest, OddNodeListsEndInAClearOutcome)
{
    run(connection->coreInit(), std::chrono::seconds(40));
    ASSERT_EQ(clash->runningState(), RunningState::running);

    // Builds a loopback node of the given type. users sets both id and onlineUsers, so nodes with
    // different user counts also get different ids, as in the duplicate-names case with 3 and 4.
    const auto hk = [](const QString &type, const QString &name, qint64 users) {
        NodeMode n;
        n.id = users;
        n.type = type;
        n.name = name;
        n.host = QStringLiteral("127.0.0.1");
        n.port = 443;
        n.passwd = QStringLiteral("secret");
        n.uuid = QStringLiteral("6f1c2b9e-3d2a-4f7b-9c1e-2a3b4c5d6e7f");
        n.countryCode = QStringLiteral("hk");
        n.onlineUsers = users;
        return n;
    };
    // With the emptiest node recommended, the first case has WG 1 at 9 users and HK 2 at 5, so
    // trojan HK 2 is picked and the connect succeeds. In the second case WG 1 has only 1 user,
    // gets picked, and the connect fails.
    const struct {
        const char *what;
        QList<NodeMode> nodes;
        bool connects;
    } cases[] = {
        {"unknown protocol beside a good node", {hk("wireguard", "WG 1", 9), hk("trojan", "HK 2", 5)}, true},
        // The recommendation takes the emptiest node, which the core cannot use here.
        {"unknown protocol recommended", {hk("wireguard", "WG 1", 1), hk("trojan", "HK 2", 5)}, false},
        {"only unknown protocols", {hk("wireguard", "WG 1", 1), hk("hysteria9", "HY 2", 2)}, false},
        {"empty name", {hk("trojan", "", 1)}, true},
        {"duplicate names", {hk("trojan", "HK", 3), hk("trojan", "HK", 4)}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        global->setNodes(c.nodes);
        // Clearing the selection makes each case pick a node through the recommendation instead of
        // reusing the previous case's node.
        global->setSelectedNode(std::nullopt);
        errors.clear();
        // Errors from the previous case are cleared so that they do not leak into this case's
        // checks.
        global->clearErrorMessage();
        states.clear();
        run(connection->startConnection(), std::chrono::seconds(60));
        const bool connected = states.last() == ConnectionStatus::connected;
        EXPECT_EQ(connected, c.connects) << errors.join(u'|').toStdString();
        EXPECT_EQ(global->connected(), connected);
        EXPECT_EQ(coreRunsNodeConfig(), connected);
        if (connected) {
            EXPECT_TRUE(errors.isEmpty());
            // Disconnecting here lets the next case start from a disconnected state.
            run(connection->stopConnection());
        } else {
            // An ASSERT inside the loop ends the test, so the remaining cases are skipped after
            // this failure.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral("连接失败: "))) << errors[0].toStdString();
            EXPECT_FALSE(global->systemProxyOn());
        }
    }
}

// In service mode the service runs the core and sets the desktop proxy, so the client's own core
// stays stopped and the recording proxy sees no set and no clean.
TEST_F(ConnectionTest, ServiceModeSwitchesTrafficOnlyThroughTheService)
{
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));
    loadAccountNodes();

    run(connection->coreInit(), std::chrono::seconds(40));
    EXPECT_EQ(global->statusMessage(), QStringLiteral("核心初始化完成"))
        << service.allStdout().toStdString() << service.allStderr().toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("服务模式初始化成功..")));
    EXPECT_EQ(cc->coreStatus(), RunningState::running);
    EXPECT_EQ(clash->runningState(), RunningState::stoped);  // the service runs the core, not the client
    // Saved so the test can check that the service restores the desktop's proxy mode on
    // disconnect.
    const QString before = proxyMode();

    run(connection->startConnection(), std::chrono::seconds(40));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(states, QList<ConnectionStatus>({ConnectionStatus::connecting, ConnectionStatus::connected}));
    EXPECT_EQ(global->statusMessage(), QStringLiteral("连接成功"));
    EXPECT_TRUE(global->connected());
    EXPECT_TRUE(coreRunsNodeConfig());
    EXPECT_EQ(connectionsThrough(global->selectedNode()->name.value_or(QString())), 1);
    // The service set the desktop's proxy; the client did not touch it.
    EXPECT_EQ(proxyMode(), QStringLiteral("'manual'"));
    EXPECT_EQ(gsettings(QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")), QString::number(mixedPort));
    EXPECT_EQ(proxyCounts->sets, 0);

    run(connection->stopConnection());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(global->statusMessage(), QStringLiteral("已断开连接"));
    EXPECT_FALSE(global->connected());
    EXPECT_FALSE(coreRunsNodeConfig());
    EXPECT_EQ(proxyMode(), before);
    // The client neither set nor cleaned the system proxy at any point in the connect and
    // disconnect.
    EXPECT_EQ(proxyCounts->sets + proxyCounts->cleans, 0);
}

TEST_F(ConnectionTest, ServiceThatStopsAnsweringMidConnectFailsItAndLeavesServiceMode)
{
    startService();
    ASSERT_TRUE(run(cc->isCanOperationService()));
    loadAccountNodes();
    run(connection->coreInit(), std::chrono::seconds(40));
    ASSERT_EQ(cc->coreStatus(), RunningState::running);
    cc->setRequestTimeout(std::chrono::seconds(1));

    // The service hangs; the core it started keeps running.
    service.signal(SIGSTOP);
    const LogLines logged;
    run(connection->startConnection(), std::chrono::seconds(40));

    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    EXPECT_EQ(errors[0], QStringLiteral("连接失败: 服务没有响应，请在托盘菜单中重新安装服务或重启 Vorta"));
    // The detailed reason, including "(on)", goes to the log; the user sees only the general
    // message above.
    EXPECT_TRUE(logged.contains(QStringLiteral("服务无响应 (on)"))) << logged.lines.join(u'|').toStdString();
    EXPECT_EQ(states.last(), ConnectionStatus::disconnected);
    EXPECT_FALSE(global->connected());
    EXPECT_FALSE(statuses.contains(QStringLiteral("连接成功")));
    // The core went back to the start-up file, and the client no longer counts on the service.
    EXPECT_FALSE(coreRunsNodeConfig());
    // After the failure the client marks the service stopped and disabled, so it no longer uses
    // service mode.
    EXPECT_EQ(cc->serviceStatus(), RunningState::stoped);
    EXPECT_FALSE(cc->serviceEnabled());
}

}  // namespace
