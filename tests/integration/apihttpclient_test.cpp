// The account client against real loopback endpoints: the reply envelope, the token header,
// endpoint failover, time-outs and the failures that reach the caller.
#include "accountclientfixture.h"
#include "app/base/loghelper.h"
#include "app/account/apiservice.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace vorta;
using namespace vorta::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const QString kConfigPath = QStringLiteral("/api/client/v3/getconfig");

struct EnvelopeCase {
    const char *label;
    int status;
    const char *body;
    // Expected: a payload of this kind, or a failure with this text form and code.
    const char *payloadKind;
    const char *failureText;
    std::optional<qint64> code;
    // Whether last_successful_url gets written. In the table every readable envelope records it,
    // refusals and unsupported data included, while error statuses and unreadable bodies do not.
    bool recordsEndpoint;
};
}  // namespace

TEST_F(AccountClientTest, EnvelopeOutcomes)
{
    // Worked codes: "refusal without a message" reports its ret 2 with "Unknown Error", "message
    // without ret" reports -1, and error statuses report the HTTP status itself.
    const EnvelopeCase cases[] = {
        {"ret 1 with an object", 200, R"({"ret": 1, "data": {"a": 1}, "msg": ""})", "object", nullptr, {}, true},
        {"ret 1 with an array", 200, R"({"ret": 1, "data": [1, 2], "msg": ""})", "array", nullptr, {}, true},
        {"ret 1 without data", 200, R"({"ret": 1, "msg": "ok"})", nullptr, "Exception: Unsupported data type", {}, true},
        {"ret 1 with a text", 200, R"({"ret": 1, "data": "x"})", nullptr, "Exception: Unsupported data type", {}, true},
        {"refusal with its message", 200, R"({"ret": 0, "data": null, "msg": "x"})", nullptr, "x", 0, true},
        {"refusal without a message", 200, R"({"ret": 2})", nullptr, "Unknown Error", 2, true},
        {"message without ret", 200, R"({"msg": "m"})", nullptr, "m", -1, true},
        {"status 500", 500, R"({"ret": 1, "data": {}})", nullptr, "服务器返回异常，状态码：500", 500, false},
        {"status 404", 404, "not found", nullptr, "服务器返回异常，状态码：404", 404, false},
        {"body not JSON", 200, "<html>portal</html>", nullptr, "服务器返回数据格式错误", {}, false},
        {"body an array", 200, "[1]", nullptr, "服务器返回数据格式错误", {}, false},
        {"ret as text", 200, R"({"ret": "1", "data": {}})", nullptr, "服务器返回数据格式错误", {}, false},
        {"ret fractional", 200, R"({"ret": 1.5, "data": {}})", nullptr, "服务器返回数据格式错误", {}, false},
        {"msg not a text", 200, R"({"ret": 0, "msg": 5})", nullptr, "服务器返回数据格式错误", {}, false},
        {"empty body", 200, "", nullptr, "服务器返回数据格式错误", {}, false},
    };
    auto client = makeClient(standin.url());  // no fallback: each case is about one reply
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing the record each round ties the final check to this case alone. Otherwise an
        // earlier case's record would make every later has_value true.
        run(prefs.deleteKey(QStringLiteral("last_successful_url")));
        ASSERT_TRUE(standin.injectBody(kConfigPath, QByteArray(c.body), c.status));
        const auto result = run(client->get(kConfigPath));
        if (c.payloadKind) {
            ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
            EXPECT_EQ(std::string(result->type_name()), c.payloadKind);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().text(), QString::fromUtf8(c.failureText));
            EXPECT_EQ(result.error().code, c.code);
        }
        // Checked for failures too, because a refusal still counts as a reply from a working
        // endpoint.
        EXPECT_EQ(stored("last_successful_url").has_value(), c.recordsEndpoint);
    }
}

// The Authorization header follows the stored token: with no token the header is absent, and with
// an empty token it is "Bearer " with nothing after it.
TEST_F(AccountClientTest, TokenHeaderFollowsTheStoredToken)
{
    struct TokenCase {
        const char *label;
        std::optional<QString> token;
        Json expectedHeader;
    };
    const TokenCase cases[] = {
        {"no token", std::nullopt, Json()},
        {"a token", QStringLiteral("tok-1"), "Bearer tok-1"},
        {"an empty token", QString(), "Bearer "},
    };
    auto client = makeClient(standin.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.token)
            store("token", *c.token);
        else
            run(prefs.deleteKey(QStringLiteral("token")));
        ASSERT_TRUE(standin.reset());
        ASSERT_TRUE(run(client->get(kConfigPath)).ok());
        const auto seen = standin.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0]["authorization"], c.expectedHeader);
    }
}

TEST_F(AccountClientTest, QueryAndBodyAreSentAsGiven)
{
    auto client = makeClient(standin.url());
    // Json is nlohmann::ordered_json, so the keys keep insertion order and the expected query
    // string can be spelled exactly.
    const Json query = {{"tag", "mac"}, {"appverion", "2.1.3"}};
    ASSERT_TRUE(run(client->get(QStringLiteral("/api/client/v3/version"), query)).ok());
    const Json body = {{"email", "demo@vorta.example"}, {"password", "a&b=c"}};
    const auto refused = run(client->post(QStringLiteral("/api/client/v3/login"), body));
    EXPECT_APP_FAILURE(refused, "邮箱或密码错误", 0);
    const auto seen = standin.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["query"], "tag=mac&appverion=2.1.3");
    EXPECT_EQ(seen[1]["contentType"], "application/json; charset=utf-8");
    // Comparing parsed JSON ignores spacing and shows that "a&b=c" arrives intact inside the JSON
    // body.
    EXPECT_EQ(Json::parse(seen[1]["body"].get<std::string>()), body);
}

// Four endpoints drop connections at once and the fifth never completes a connect. Only the fifth
// costs time, one connect time-out of about 5 s, which gives the elapsed range of 4900 to 9000 ms.
TEST_F(AccountClientTest, FiveUnreachableEndpointsAreTriedInOrderThenOnlyOnce)
{
    DroppingEndpoint first(QStringLiteral("default"), contacts), one(QStringLiteral("1"), contacts),
        two(QStringLiteral("2"), contacts), three(QStringLiteral("3"), contacts);
    BlackholeEndpoint four;
    ASSERT_TRUE(four.isUp());
    // The base URL comes first, then the four fallbacks in the order they are tried.
    auto client = makeClient(first.url(), {one.url(), two.url(), three.url(), four.url()});

    // The event loop keeps running while the client waits.
    int ticks = 0;
    // At 100 ms per tick, more than 30 ticks during a roughly 5 s wait shows the event loop kept
    // running. A blocking wait would leave the count near zero.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();
    const auto result = run(client->get(kConfigPath));
    const qint64 elapsed = clock.elapsed();

    EXPECT_APP_FAILURE(result, "连接超时", std::nullopt);  // the last endpoint's failure
    // The black-holed endpoint never accepts a connection, so it never appears in the log; only
    // the four dropping endpoints do.
    EXPECT_EQ(*contacts, (QStringList{QStringLiteral("default"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3")}));
    EXPECT_GE(elapsed, 4900);
    EXPECT_LT(elapsed, 9000);
    EXPECT_GT(ticks, 30) << "the loop was blocked";
    // One retry per fallback used: four fallbacks give a count of 4, and the failure does not
    // reset it.
    EXPECT_EQ(client->interceptors().retryCount(), 4);
    EXPECT_FALSE(stored("last_successful_url").has_value());

    // All fallbacks used: the next failure is reported after one attempt at the current endpoint.
    contacts->clear();
    // Snapshot of fallback contacts, so the second request can be shown to add none.
    const int fallbackContacts = one.connections() + two.connections() + three.connections();
    clock.restart();
    const auto again = run(client->get(kConfigPath));
    EXPECT_APP_FAILURE(again, "网络连接失败", std::nullopt);
    EXPECT_EQ(*contacts, QStringList{QStringLiteral("default")});
    EXPECT_EQ(one.connections() + two.connections() + three.connections(), fallbackContacts)
        << "fallbacks were contacted again";
    EXPECT_LT(clock.elapsed(), 4000) << "no connect time-out: the black-holed entry was not tried again";
    EXPECT_EQ(client->interceptors().retryCount(), 4);
}

TEST_F(AccountClientTest, ConnectTimeOutThenEntryOneAnswersAndBecomesTheEndpoint)
{
    BlackholeEndpoint unreachable;
    ASSERT_TRUE(unreachable.isUp());
    DroppingEndpoint two(QStringLiteral("2"), contacts), three(QStringLiteral("3"), contacts),
        four(QStringLiteral("4"), contacts);
    auto client = makeClient(unreachable.url(), {standin.url(), two.url(), three.url(), four.url()});

    QElapsedTimer clock;
    clock.start();
    const auto result = run(client->get(kConfigPath));
    ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
    EXPECT_GE(clock.elapsed(), 4900) << "the connect time-out is 5 s";
    EXPECT_TRUE(result.value().contains("user_rofile"));
    EXPECT_EQ(stored("last_successful_url"), standin.url());
    // A success resets the retry count, unlike the failures in the test above, which leave it at
    // 4.
    EXPECT_EQ(client->interceptors().retryCount(), 0) << "a reply with ret 1 resets the count";
    EXPECT_TRUE(contacts->isEmpty());

    // The next request reads the recorded endpoint before it starts and goes there directly.
    ASSERT_TRUE(standin.reset());
    EXPECT_EQ(client->baseUrl(), unreachable.url()) << "failover moves only the failed request";
    // ApiService gets the same prefs, where it reads last_successful_url before the request
    // starts. So it skips the black-holed base although client->baseUrl() still points there.
    ApiService api(*client, &prefs);
    clock.restart();
    const auto config = run(api.fetchSysConfig());
    ASSERT_TRUE(config.ok()) << config.error().text().toStdString();
    EXPECT_LT(clock.elapsed(), 4000) << "no connect time-out at the old endpoint";
    EXPECT_EQ(standin.requests().size(), 1u);
}

// Every fallback is the same dropping endpoint, so any switch would put "1" in the contact log and
// raise the retry count.
TEST_F(AccountClientTest, RefusalsAndErrorStatusesNeverSwitchEndpoint)
{
    DroppingEndpoint one(QStringLiteral("1"), contacts);
    auto client = makeClient(standin.url(), {one.url(), one.url(), one.url(), one.url()});

    ASSERT_TRUE(standin.inject({{"path", kConfigPath.toStdString()}, {"mode", "refuse"}, {"msg", "x"}, {"ret", 0}}));
    EXPECT_APP_FAILURE(run(client->get(kConfigPath)), "x", 0);
    EXPECT_EQ(stored("last_successful_url"), standin.url());

    // A second rule for the same path: the test relies on the status rule taking over from the
    // refusal.
    ASSERT_TRUE(standin.inject({{"path", kConfigPath.toStdString()}, {"mode", "status"}, {"status", 500}}));
    EXPECT_APP_FAILURE(run(client->get(kConfigPath)), "服务器返回异常，状态码：500", 500);

    EXPECT_TRUE(contacts->isEmpty());
    EXPECT_EQ(client->interceptors().retryCount(), 0);
}

TEST_F(AccountClientTest, ARefusalFromAFallbackEndpointIsTheAnswer)
{
    DroppingEndpoint first(QStringLiteral("default"), contacts), two(QStringLiteral("2"), contacts);
    auto client = makeClient(first.url(), {standin.url(), two.url(), two.url(), two.url()});
    ASSERT_TRUE(standin.inject({{"path", "/api/client/v3/login"}, {"mode", "refuse"}, {"msg", "密码错误"}, {"ret", 0}}));

    const Json body = {{"email", "demo@vorta.example"}, {"password", "vorta-demo"}};
    const auto result = run(client->post(QStringLiteral("/api/client/v3/login"), body));
    EXPECT_APP_FAILURE(result, "密码错误", 0);
    EXPECT_EQ(*contacts, QStringList{QStringLiteral("default")}) << "no endpoint after the one that answered";
    EXPECT_EQ(client->interceptors().retryCount(), 1);
    EXPECT_EQ(stored("last_successful_url"), standin.url());
}

TEST_F(AccountClientTest, AnUnreadableSuccessReplyFailsOverLikeAnUnreachableEndpoint)
{
    StandinAccount portal;
    ASSERT_TRUE(portal.isUp());
    ASSERT_TRUE(portal.injectBody(QStringLiteral("*"), "<html>sign in to the hotel wifi</html>"));
    auto client = makeClient(portal.url(), {standin.url()});
    const auto result = run(client->get(kConfigPath));
    ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
    EXPECT_EQ(stored("last_successful_url"), standin.url());
}

// A hung reply fails with the receive time-out after roughly 3 s, hence the window of 2900 to 4900
// ms. A 1500 ms delay still succeeds.
TEST_F(AccountClientTest, AStalledReplyIsAReceiveTimeOut)
{
    ASSERT_TRUE(standin.inject({{"path", kConfigPath.toStdString()}, {"mode", "hang"}}));
    auto client = makeClient(standin.url());
    QElapsedTimer clock;
    clock.start();
    const auto result = run(client->get(kConfigPath));
    EXPECT_APP_FAILURE(result, "响应超时", std::nullopt);
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_LT(clock.elapsed(), 4900);

    // A slow but complete answer inside the limit is fine.
    ASSERT_TRUE(standin.inject({{"path", kConfigPath.toStdString()}, {"mode", "delay"}, {"delayMs", 1500}}));
    EXPECT_TRUE(run(client->get(kConfigPath)).ok());
}

// A network check that returns false gives the no-network failure. The base is still contacted
// once, but no fallback is tried and no retry is counted.
TEST_F(AccountClientTest, WithoutNetworkOneAttemptAndNoSwitch)
{
    DroppingEndpoint first(QStringLiteral("default"), contacts), one(QStringLiteral("1"), contacts);
    auto client = makeClient(first.url(), {one.url(), one.url(), one.url(), one.url()}, [] { return false; });
    EXPECT_APP_FAILURE(run(client->get(kConfigPath)), "当前网络不可用，请检查您的网络", std::nullopt);
    EXPECT_EQ(*contacts, QStringList{QStringLiteral("default")});
    EXPECT_EQ(client->interceptors().retryCount(), 0);
}

// The reply carries four secrets. The returned value keeps them unmasked, while the captured
// stderr must contain none of them.
TEST_F(AccountClientTest, TheReplyLogLineMasksCredentials)
{
    ASSERT_TRUE(standin.injectBody(kConfigPath, R"({"ret": 1, "data": {"access_token": "tok-secret",
        "user": {"passwd": "pw-secret", "uuid": "uuid-secret"}, "nodes": [{"passwd": "node-secret"}]}, "msg": ""})"));
    auto client = makeClient(standin.url());
    testing::internal::CaptureStderr();
    const auto result = run(client->get(kConfigPath));
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value()["user"]["passwd"], "pw-secret") << "only the log line is masked";
    // The log marker is checked only when logging is enabled; the secrets are checked in every
    // case.
    if (LogHelper::enabled()) {
        EXPECT_NE(logged.find("data:==== "), std::string::npos) << logged;
    }
    for (const char *secret : {"tok-secret", "pw-secret", "uuid-secret", "node-secret"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in: " << logged;
}
