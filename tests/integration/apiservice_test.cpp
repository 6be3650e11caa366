// The typed account operations against the stand-in service: records read from real replies,
// and the failures that each operation hands to its caller.
#include "accountclientfixture.h"
#include "app/account/apiservice.h"

using namespace vorta;
using namespace vorta::test;
using Json = nlohmann::ordered_json;

namespace {
const QString kNodesPath = QStringLiteral("/api/client/v4/nodes");

class ApiServiceTest : public AccountClientTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the client is built from standin.url().
        AccountClientTest::SetUp();
        client = makeClient(standin.url());
        api = std::make_unique<ApiService>(*client, &prefs);
    }

    // Signs in the demo account and stores its token as the login screen does.
    LoginMode signIn()
    {
        const Json params = {{"email", "demo@vorta.example"}, {"password", "vorta-demo"}};
        auto login = run(api->login(params));
        // On failure this records the error and returns a default LoginMode, so callers' asserts
        // on accessToken stop the test.
        EXPECT_TRUE(login.ok()) << (login.ok() ? "" : login.error().text().toStdString());
        // The token is stored only when the reply has one. Later calls send it as the Bearer
        // header, as the token-header test shows for the client.
        if (login.ok() && login->accessToken)
            store("token", *login->accessToken);
        return login.ok() ? *login : LoginMode{};
    }

    std::unique_ptr<ApiHttpClient> client;
    std::unique_ptr<ApiService> api;
};
}  // namespace

TEST_F(ApiServiceTest, SignedInOperationsReadTheirRecords)
{
    const LoginMode login = signIn();
    ASSERT_TRUE(login.accessToken.has_value());
    ASSERT_TRUE(login.user.has_value());
    EXPECT_EQ(login.user->enable, 1);

    const auto user = run(api->userinfo());
    ASSERT_TRUE(user.ok()) << user.error().text().toStdString();
    EXPECT_TRUE(user->unusedTraffic.has_value());

    const auto nodes = run(api->getNode());
    ASSERT_TRUE(nodes.ok()) << nodes.error().text().toStdString();
    ASSERT_EQ(nodes->size(), 8);
    for (qsizetype i = 0; i < nodes->size(); ++i)
        EXPECT_EQ(nodes->at(i).id, i + 1) << "order kept";
    EXPECT_EQ(nodes->at(1).onlineUsers, 30) << "numbers sent as text are read";

    const auto node = run(api->fetchAuthUser());
    ASSERT_TRUE(node.ok()) << node.error().text().toStdString();
    EXPECT_EQ(node->countryCode, QStringLiteral("hk"));

    const Json versionQuery = {{"tag", "mac"}, {"appverion", "2.1.3"}};
    const auto version = run(api->fetchUpdateVersion(versionQuery));
    ASSERT_TRUE(version.ok()) << version.error().text().toStdString();
    EXPECT_TRUE(version->appversion.has_value());

    const auto config = run(api->fetchSysConfig());
    ASSERT_TRUE(config.ok());
    EXPECT_TRUE(config->userProfile.has_value());
}

TEST_F(ApiServiceTest, FailuresReachTheCallerInTheirOwnWords)
{
    struct FailureCase {
        const char *label;
        QString path;
        QByteArray body;
        std::function<QCoro::Task<Status>()> call;
        QString text;
    };
    // Converts each operation's own result type into a Status, so operations with different
    // payloads fit one std::function type in the table. Success maps to a default Status.
    auto asStatus = [](auto task) -> QCoro::Task<Status> {
        auto result = co_await std::move(task);
        if (!result)
            co_return result.error();
        co_return Status{};
    };
    // Each case installs a 200 body for its path and expects a text. An empty text means only that
    // the message names the NodeMode type, as for the wrongly typed port.
    const FailureCase cases[] = {
        {"node payload an object", kNodesPath, R"({"ret": 1, "data": {"id": 1}})",
         [&] { return asStatus(api->getNode()); }, QStringLiteral("Exception: Expected a list but received object")},
        {"null node in the list", kNodesPath, R"({"ret": 1, "data": [{"id": 1}, null]})",
         [&] { return asStatus(api->getNode()); }, QStringLiteral("Exception: Failed API response is NUll")},
        {"wrongly typed node field", kNodesPath, R"({"ret": 1, "data": [{"port": "abc"}]})",
         [&] { return asStatus(api->getNode()); }, QString()},
        {"logout answered with null data", QStringLiteral("/api/client/v2/logout"), R"({"ret": 1, "data": null})",
         [&] { return asStatus(api->fetchLogout()); },
         QStringLiteral("Exception: API request failed: Exception: Unsupported data type")},
        {"refusal passes unchanged", QStringLiteral("/api/client/v4/userinfo"), R"({"ret": 445, "msg": "套餐已过期"})",
         [&] { return asStatus(api->userinfo()); }, QStringLiteral("套餐已过期")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(standin.injectBody(c.path, c.body));
        const Status status = run(c.call());
        ASSERT_FALSE(status.ok());
        if (c.text.isEmpty())
            EXPECT_NE(status.error().message.indexOf(QLatin1String("NodeMode")), -1) << status.error().text().toStdString();
        else
            EXPECT_EQ(status.error().text(), c.text);
    }

    // An empty list is a success with no nodes, not a failure.
    ASSERT_TRUE(standin.injectBody(kNodesPath, R"({"ret": 1, "data": []})"));
    const auto empty = run(api->getNode());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());

    // The userinfo rule from the last table case is still in place, and the refusal's ret 445
    // comes through as the code.
    const auto refusedUser = run(api->userinfo());
    EXPECT_APP_FAILURE(refusedUser, "套餐已过期", 445);
}

TEST_F(ApiServiceTest, EveryOperationStartsAtTheLastGoodEndpoint)
{
    DroppingEndpoint stale(QStringLiteral("stale"), contacts);
    client->updateBaseUrl(stale.url());
    store("last_successful_url", standin.url());
    ASSERT_TRUE(run(api->fetchSysConfig()).ok());
    EXPECT_TRUE(contacts->isEmpty());
    EXPECT_EQ(client->baseUrl(), standin.url());

    // An empty record leaves the endpoint alone.
    store("last_successful_url", QString());
    client->updateBaseUrl(standin.url());
    ASSERT_TRUE(run(api->fetchSysConfig()).ok());
    EXPECT_EQ(client->baseUrl(), standin.url());
}
