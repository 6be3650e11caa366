// The home screen's account operations: failures shown through the global error text, node
// selection, and the log-out rule.
#include "accountclientfixture.h"
#include "app/connection/globalcontroller.h"
#include "app/account/apiservice.h"
#include "app/connection/networkservice.h"

using namespace vorta;
using namespace vorta::test;
using Json = nlohmann::ordered_json;

namespace {
const char *const kNodesPathForRefresh = "/api/client/v4/nodes";

class NetworkServiceTest : public AccountClientTest {
protected:
    void SetUp() override
    {
        AccountClientTest::SetUp();
        client = makeClient(standin.url());
        api = std::make_unique<ApiService>(*client, &prefs);
        global = std::make_unique<GlobalController>();
        service = std::make_unique<NetworkService>(*global, api.get(), &prefs);
        QObject::connect(service.get(), &NetworkService::replaceRouteRequested,
                         [this](const QString &route) { routes << route; });
    }

    // Logs in through ApiService directly rather than through the service, and stores the access
    // token under "token", where later requests read it; the test fails if no token comes back.
    void signIn()
    {
        const Json params = {{"email", "demo@vorta.example"}, {"password", "vorta-demo"}};
        auto login = run(api->login(params));
        ASSERT_TRUE(login.ok() && login->accessToken);
        store("token", *login->accessToken);
    }

    // Declared in dependency order, so destruction runs service first, then global, api and
    // client, and the service never outlives what it refers to.
    std::unique_ptr<ApiHttpClient> client;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<GlobalController> global;
    std::unique_ptr<NetworkService> service;
    QStringList routes;
};
}  // namespace

TEST_F(NetworkServiceTest, LogOutIsRefusedWhileConnected)
{
    signIn();
    // With the connected flag set, outlogin only sets the error text: the token stays stored and
    // no route is requested.
    global->setConnected(true);
    run(service->outlogin());
    EXPECT_EQ(global->errorMessage(), QStringLiteral("当前连接状态无法退出(先停止加速)"));
    EXPECT_TRUE(stored("token").has_value());
    EXPECT_TRUE(routes.isEmpty());
}

TEST_F(NetworkServiceTest, LogOutEndsTheSessionOnTheServiceThenForgetsTheToken)
{
    signIn();
    const QString token = *stored("token");
    store("localUser", QStringLiteral(R"({"email": "demo@vorta.example", "password": "vorta-demo", "accessToken": "t"})"));
    // A successful userinfo call shows that the token opens a session, so the later failure with
    // the same token can only come from the log-out.
    ASSERT_TRUE(run(api->userinfo()).ok()) << "the session is open before the log-out";
    // After the reset the record holds only what follows, which the checks below expect to be the
    // single logout request.
    ASSERT_TRUE(standin.reset());
    run(service->outlogin());
    EXPECT_FALSE(stored("token").has_value());
    EXPECT_TRUE(stored("localUser").has_value()) << "kept to fill in the e-mail address again";
    EXPECT_EQ(routes, QStringList{QStringLiteral("/login")});
    EXPECT_TRUE(global->errorMessage().isEmpty());
    const auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["path"], "/api/client/v2/logout");
    EXPECT_EQ(seen[0]["authorization"], ("Bearer " + token).toStdString()) << "the logout request names the session";

    // The service has ended that session: the old token no longer opens anything.
    store("token", token);
    // The expired session surfaces as an application failure with code -1.
    EXPECT_APP_FAILURE(run(api->userinfo()), "登录已过期,请重新登录", -1);
    // Removes the restored token, so each case below starts from the token it stores itself.
    run(prefs.deleteKey(QStringLiteral("token")));

    // A failing logout request is shown, and the log-out still happens.
    struct Case {
        const char *label;
        int status;
        const char *body;
        QString shown;
    };
    // A 500 status and a 200 reply with null data each show their own text, while the token is
    // still removed and /login still requested.
    const Case cases[] = {
        {"server error", 500, "{}", QStringLiteral("服务器返回异常，状态码：500")},
        {"null payload", 200, R"({"ret": 1, "data": null})", QStringLiteral("服务器返回数据格式错误")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each pass sets a new token and clears routes and the error, so the checks see only what
        // this pass did.
        store("token", QStringLiteral("again"));
        routes.clear();
        global->clearErrorMessage();
        ASSERT_TRUE(standin.injectBody(QStringLiteral("/api/client/v2/logout"), c.body, c.status));
        run(service->outlogin());
        EXPECT_FALSE(stored("token").has_value());
        EXPECT_EQ(global->errorMessage(), c.shown);
        EXPECT_EQ(routes, QStringList{QStringLiteral("/login")});
    }
}

TEST_F(NetworkServiceTest, AuthUserSelectsTheNodeOrReturnsTheReason)
{
    signIn();
    // An empty string from fetchAuthUser means success; the node it selects has country code hk,
    // and its id becomes the current node id.
    EXPECT_EQ(run(service->fetchAuthUser()), QString());
    ASSERT_TRUE(global->selectedNode().has_value());
    EXPECT_EQ(global->selectedNode()->countryCode, QStringLiteral("hk"));
    EXPECT_EQ(global->currentNodeId(), *global->selectedNode()->id);

    // A second global state shares the same API and preferences, so the refused call starts with
    // no node selected.
    auto other = std::make_unique<GlobalController>();
    NetworkService fresh(*other, api.get(), &prefs);
    // The refusal's message x comes back as fetchAuthUser's result; nothing is selected and the
    // global error text stays empty.
    ASSERT_TRUE(standin.inject({{"path", "/api/client/v2/authUser"}, {"mode", "refuse"}, {"msg", "x"}, {"ret", 0}}));
    EXPECT_EQ(run(fresh.fetchAuthUser()), QStringLiteral("x"));
    EXPECT_FALSE(other->selectedNode().has_value());
    EXPECT_TRUE(other->errorMessage().isEmpty()) << "the caller shows the text";
}

TEST_F(NetworkServiceTest, UserInfoAndStoredConfigShowTheirFailures)
{
    signIn();
    const auto user = run(service->fetchUserinfo());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->enable, 1);

    // A refusal with ret 445 puts both its message and its code into the global error state, and
    // fetchUserinfo yields no value.
    ASSERT_TRUE(standin.inject({{"path", "/api/client/v4/userinfo"}, {"mode", "refuse"}, {"msg", "套餐已过期"}, {"ret", 445}}));
    EXPECT_FALSE(run(service->fetchUserinfo()).has_value());
    EXPECT_EQ(global->errorMessage(), QStringLiteral("套餐已过期"));
    EXPECT_EQ(global->errorCode(), 445);

    global->clearErrorMessage();
    // fetchUserSysConfig reads the stored sysconfig preference, not the server; when nothing is
    // stored it yields no value and sets no error.
    EXPECT_FALSE(run(service->fetchUserSysConfig()).has_value());
    EXPECT_TRUE(global->errorMessage().isEmpty()) << "nothing stored is not an error";

    // The tag is stored as the string "3" and read as the integer 3.
    store("sysconfig", QStringLiteral(R"({"user_buy": "https://example.org/buy", "tag": "3"})"));
    const auto config = run(service->fetchUserSysConfig());
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->userBuy, QStringLiteral("https://example.org/buy"));
    EXPECT_EQ(config->tag, 3);

    // A tag that is not a number, a JSON null, and text that is not JSON each yield no value and a
    // non-empty error text.
    for (const char *broken : {R"({"tag": "soon"})", "null", "not json"}) {
        SCOPED_TRACE(broken);
        global->clearErrorMessage();
        store("sysconfig", QString::fromUtf8(broken));
        EXPECT_FALSE(run(service->fetchUserSysConfig()).has_value());
        EXPECT_FALSE(global->errorMessage().isEmpty());
    }
}

TEST_F(NetworkServiceTest, NodeRefreshGoesThroughTheGlobalState)
{
    // The global state uses the process-wide client: point it at loopback before it is made.
    const QByteArray savedBase = qgetenv("VORTA_API_BASE_URL"), savedFallbacks = qgetenv("VORTA_API_FALLBACK_URLS");
    qputenv("VORTA_API_BASE_URL", standin.url().toUtf8());
    qputenv("VORTA_API_FALLBACK_URLS", standin.url().toUtf8());
    QStringList endpoints = ApiHttpClient::_instance().interceptors().baseUrls();
    endpoints << ApiHttpClient::_instance().baseUrl();
    qputenv("VORTA_API_BASE_URL", savedBase);
    qputenv("VORTA_API_FALLBACK_URLS", savedFallbacks);
    // A URL off loopback means the client was already made elsewhere, so the test cannot run.
    for (const QString &url : endpoints) {
        if (!url.startsWith(QLatin1String("http://127.")))
            GTEST_SKIP() << "the process-wide client was made earlier for " << url.toStdString();
    }
    // The process-wide preferences get a fake secure store over the fixture's secrets, then the
    // fixture's preferences are flushed before they are read.
    auto &shared = SharedPreferencesUtil::_singleton();
    shared.resetForTests(std::make_unique<FakeSecureStore>(secrets));
    signIn();
    run(prefs.flush());
    run(shared.setString(QStringLiteral("last_successful_url"), standin.url()));

    // Built from the global state alone, this service uses the process-wide client and
    // preferences.
    NetworkService processWide(*global);
    run(processWide.fetchNode());
    EXPECT_EQ(global->nodes().size(), 8);
    EXPECT_TRUE(global->errorMessage().isEmpty());

    // A refused refresh shows its message and leaves the 8 nodes loaded before.
    ASSERT_TRUE(standin.inject({{"path", kNodesPathForRefresh}, {"mode", "refuse"}, {"msg", "登录已过期"}, {"ret", -1}}));
    run(processWide.fetchNode());
    EXPECT_EQ(global->errorMessage(), QStringLiteral("登录已过期"));
    EXPECT_EQ(global->nodes().size(), 8) << "a failed refresh keeps the list";
    // An empty fake store keeps this test's secrets from later tests.
    shared.resetForTests(std::make_unique<FakeSecureStore>());
}
