// Drives the real standin-account program over loopback.

#include "standin_account_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using nlohmann::json;

namespace {

// Endpoint paths exactly as the client sends them. kNodes and kVersion include their queries.
const char kLogin[] = "/api/client/v3/login";
const char kRegister[] = "/api/client/v2/register";
const char kLogout[] = "/api/client/v2/logout";
const char kAuthUser[] = "/api/client/v2/authUser";
const char kUserinfo[] = "/api/client/v4/userinfo";
const char kNodes[] = "/api/client/v4/nodes?vless=1";
const char kConfig[] = "/api/client/v3/getconfig";
const char kVersion[] = "/api/client/v3/version?tag=mac&appverion=2.1.3";

const char kDemoEmail[] = "demo@vorta.example";
const char kDemoPassword[] = "vorta-demo";
// The message that every missing or unknown token gets together with ret -1. It is compared
// verbatim.
const char kSessionExpired[] = "登录已过期,请重新登录";

// Order of the user record's fields on the wire, checked with keysInOrder.
const std::vector<std::string> kUserKeys = {
    "id", "nickname", "account", "port", "passwd", "uuid", "transfer_enable", "unusedTraffic",
    "u", "d", "t", "enable", "speed_limit", "credit", "expired_at", "ban_time", "level", "group",
    "last_login", "reset_time", "invite_num", "user_group_id", "status", "code"};
const std::vector<std::string> kLoginKeys = {
    "access_token", "user", "tutorial", "swoftdownload", "affurl", "user_login_url", "user_buy",
    "user_ticket", "clash_config"};
const std::vector<std::string> kNodeKeys = {
    "id", "name", "host", "group", "type", "port", "passwd", "sni", "udp", "ip", "online_users",
    "country_code", "uuid", "method", "v2_alter_id", "v2_net", "v2_type", "v2_host", "v2_path",
    "v2_tls", "v2_sni", "vless", "leables", "traffic_rate", "vless_pulkey"};
// The node keys that may be integers or integer text. All other node keys must be strings or null.
const std::vector<std::string> kIntNodeKeys = {"id", "port", "udp", "online_users", "v2_alter_id",
                                               "vless", "traffic_rate"};
const std::vector<std::string> kSysConfigKeys = {
    "affurl", "user_login_url", "user_login_url_ke", "user_buy", "user_ticket", "user_reg",
    "user_reset", "user_tutorial", "user_rofile", "user_download", "tag"};

// Throws on invalid text. Callers pass the dump() of ordered_json, so the key order on the wire is
// kept.
std::vector<std::string> keysInOrder(const std::string &text)
{
    // nlohmann::json sorts keys; the ordered variant keeps the wire order.
    const auto j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto &item : j.items())
        keys.push_back(item.key());
    return keys;
}

QByteArray credentials(const std::string &email, const std::string &password)
{
    return QByteArray::fromStdString(json{{"email", email}, {"password", password}}.dump());
}

// An integer, or text that reads as one: both forms occur in real node lists.
bool isIntegerLike(const json &v)
{
    if (v.is_number_integer())
        return true;
    // For example, "443" and "-1" pass, while "4.5", "" and "1e3" do not.
    return v.is_string() && QRegularExpression(QStringLiteral("^-?\\d+$"))
                                .match(QString::fromStdString(v.get<std::string>())).hasMatch();
}

int asInt(const json &v)
{
    // A non-numeric string makes std::stoi throw.
    return v.is_string() ? std::stoi(v.get<std::string>()) : v.get<int>();
}

} // namespace

class StandinAccount : public ::testing::Test
{
protected:
    // One process serves every TEST_F of this fixture, so startup happens once per suite.
    static void SetUpTestSuite() { s_standin = new StandinAccountProcess(); }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_standin->isUp());
        // Reset before each test clears sessions, injected rules and the request log. The
        // request-log test depends on the log starting empty.
        ASSERT_EQ(standin().request("POST", "/__control/reset").status, 200);
    }

    static StandinAccountProcess &standin() { return *s_standin; }

    // A successful envelope's data; fails the test on anything else.
    static json data(const HttpReply &reply)
    {
        // EXPECT rather than ASSERT, because this helper returns a value. Failures are still
        // recorded.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const json j = reply.json();
        EXPECT_TRUE(j.is_object()) << reply.body.toStdString();
        if (!j.is_object())
            return nullptr;
        // The default of -99 makes a missing ret fail.
        EXPECT_EQ(j.value("ret", -99), 1) << reply.body.toStdString();
        return j.value("data", json());
    }

    static QString login(const std::string &email = kDemoEmail,
                         const std::string &password = kDemoPassword)
    {
        const json d = data(standin().postJson(kLogin, credentials(email, password)));
        // Returns an empty QString when login fails, so callers assert on isEmpty().
        return d.is_object() ? QString::fromStdString(d.value("access_token", "")) : QString();
    }

    static void inject(const json &rule)
    {
        const auto reply = standin().postJson("/__control/inject", QByteArray::fromStdString(rule.dump()));
        // This ASSERT returns only from inject(), and the test then goes on.
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }

    static StandinAccountProcess *s_standin;
};

// The static member is declared without inline, so it needs this definition outside the class.
StandinAccountProcess *StandinAccount::s_standin = nullptr;

TEST_F(StandinAccount, PrintsItsLoopbackUrlFirst)
{
    // Only a loopback IPv4 URL with an explicit port is accepted. The constructor reads this same
    // first line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$"))
                    .match(standin().url()).hasMatch())
        << standin().url().toStdString();
}

TEST_F(StandinAccount, LoginGivesAFreshTokenAndFullRecords)
{
    const auto first = standin().postJson(kLogin, credentials(kDemoEmail, kDemoPassword));
    const json d = data(first);
    ASSERT_TRUE(d.is_object());
    // The first 16 characters are exactly "application/json", so a charset suffix does not matter.
    EXPECT_EQ(first.header("Content-Type").left(16), "application/json");

    // Parsing with ordered_json keeps the wire order for the key checks, while d, with sorted
    // keys, is used for values.
    const auto body = nlohmann::ordered_json::parse(first.body.toStdString());
    EXPECT_EQ(keysInOrder(body["data"].dump()), kLoginKeys);
    EXPECT_EQ(keysInOrder(body["data"]["user"].dump()), kUserKeys);
    EXPECT_EQ(d["user"]["account"], kDemoEmail);

    const QString token = QString::fromStdString(d["access_token"].get<std::string>());
    EXPECT_GE(token.size(), 32);
    // login() opens a second session, and its token must differ from the first one.
    EXPECT_NE(token, login()) << "every login opens its own session";
}

TEST_F(StandinAccount, LoginRefusesWrongOrEmptyCredentials)
{
    struct Case { std::string email, password, msg; };
    // Wrong password, unknown email and upper-case variants all get the same message, so matching
    // is case-sensitive. An empty field gets a separate message.
    const std::vector<Case> cases = {
        {kDemoEmail, "wrong-password", "邮箱或密码错误"},
        {"nobody@vorta.example", kDemoPassword, "邮箱或密码错误"},
        {"DEMO@vorta.example", "Vorta-Demo", "邮箱或密码错误"},
        {kDemoEmail, "", "邮箱或密码不能为空"},
        {"", kDemoPassword, "邮箱或密码不能为空"},
    };
    for (const auto &c : cases) {
        const auto reply = standin().postJson(kLogin, credentials(c.email, c.password));
        ASSERT_EQ(reply.status, 200);
        const json j = reply.json();
        EXPECT_EQ(j["ret"], 0) << c.email << " / " << c.password;
        EXPECT_EQ(j["msg"], c.msg) << c.email << " / " << c.password;
        // A refusal is still HTTP 200, with ret 0 and null data.
        EXPECT_TRUE(j["data"].is_null());
    }
}

TEST_F(StandinAccount, MalformedCredentialBodiesAreHttpErrors)
{
    struct Case { QByteArray contentType, body; int status; };
    // These cases break the request's shape, not the credentials: the body is empty or truncated,
    // it is not an object, a field is missing, misnamed, mistyped or null, or there is an extra
    // field. Each gives 400. A content type that is not JSON gives 415. Wrong credentials, by
    // contrast, get 200 with ret 0.
    const std::vector<Case> cases = {
        {"application/json", "", 400},
        {"application/json", "{\"email\":\"a@b.c\"", 400},
        {"application/json", "[\"a@b.c\",\"secret\"]", 400},
        {"application/json", "{\"email\":\"a@b.c\"}", 400},
        {"application/json", "{\"email\":\"a@b.c\",\"password\":123456}", 400},
        {"application/json", "{\"email\":null,\"password\":\"secret1\"}", 400},
        {"application/json", "{\"email\":\"a@b.c\",\"password\":\"secret1\",\"remember\":true}", 400},
        {"application/json", "{\"email\":\"a@b.c\",\"passwd\":\"secret1\"}", 400},
        {"text/plain", "{\"email\":\"a@b.c\",\"password\":\"secret1\"}", 415},
        {"application/x-www-form-urlencoded", "email=a%40b.c&password=secret1", 415},
    };
    for (const char *path : {kLogin, kRegister}) {
        for (const auto &c : cases) {
            // request() is called directly because postJson() always sends the JSON content type.
            const auto reply = standin().request("POST", path, c.body, {{"Content-Type", c.contentType}});
            EXPECT_EQ(reply.status, c.status) << path << " " << c.body.toStdString();
        }
    }
    // A query on a POST endpoint is a client mistake too.
    EXPECT_EQ(standin().postJson(QString(kLogin) + "?email=x", credentials(kDemoEmail, kDemoPassword)).status, 400);
}

TEST_F(StandinAccount, RegisteredAccountsCanLogInAndAreUnique)
{
    const std::string email = "new.user@vorta.example";
    const json created = data(standin().postJson(kRegister, credentials(email, "s3cret-pass")));
    ASSERT_TRUE(created.is_object());
    const QString token = QString::fromStdString(created["access_token"].get<std::string>());
    const json user = data(standin().get(kUserinfo, bearer(token)));
    EXPECT_EQ(user["account"], email);
    EXPECT_EQ(user["enable"], 1);
    // A new account starts enabled, with a fixed traffic text.
    EXPECT_EQ(user["unusedTraffic"], "10.00GB");

    EXPECT_FALSE(login(email, "s3cret-pass").isEmpty());

    struct Case { std::string email, password, msg; };
    // Register rejects an email that differs only in case, unlike login. It also rejects a
    // malformed address and a five-character password.
    const std::vector<Case> refused = {
        {"New.User@vorta.example", "another-pass", "该邮箱已被注册"},
        {kDemoEmail, "whatever1", "该邮箱已被注册"},
        {"not-an-address", "s3cret-pass", "邮箱格式不正确"},
        {"short@vorta.example", "12345", "密码长度不能少于6位"},
    };
    for (const auto &c : refused) {
        const json j = standin().postJson(kRegister, credentials(c.email, c.password)).json();
        EXPECT_EQ(j["ret"], 0) << c.email;
        EXPECT_EQ(j["msg"], c.msg) << c.email;
    }
}

TEST_F(StandinAccount, ProtectedEndpointsCheckTheBearerToken)
{
    const QString token = login();
    ASSERT_FALSE(token.isEmpty());
    // Six bad forms: no header, the scheme with no token, an unknown token, the bare token without
    // a scheme, the wrong scheme, and a valid token with one extra character.
    const std::vector<std::optional<QByteArray>> badHeaders = {
        std::nullopt, QByteArray("Bearer "), QByteArray("Bearer not-a-token"),
        token.toUtf8(), "Token " + token.toUtf8(), bearer(token) + "x"};
    for (const char *path : {kAuthUser, kUserinfo, kNodes}) {
        for (const auto &header : badHeaders) {
            const auto reply = standin().get(path, header);
            // A bad token is reported in the body as ret -1, while HTTP stays 200.
            ASSERT_EQ(reply.status, 200) << path;
            const json j = reply.json();
            EXPECT_EQ(j["ret"], -1) << path << " " << header.value_or("<none>").toStdString();
            EXPECT_EQ(j["msg"], kSessionExpired) << path;
        }
        // The same token with the right prefix succeeds, so each refusal above came from the
        // header's form.
        EXPECT_FALSE(data(standin().get(path, bearer(token))).is_null()) << path;
    }
}

TEST_F(StandinAccount, LogoutEndsOnlyItsOwnSession)
{
    const QString first = login();
    const QString second = login();

    // Logout answers with the system configuration record in kSysConfigKeys order.
    const auto out = standin().get(kLogout, bearer(first));
    const auto config = nlohmann::ordered_json::parse(out.body.toStdString());
    EXPECT_EQ(config["ret"], 1);
    EXPECT_EQ(keysInOrder(config["data"].dump()), kSysConfigKeys);

    // Only the first session ended, and the second still works.
    EXPECT_EQ(standin().get(kUserinfo, bearer(first)).json()["ret"], -1);
    EXPECT_EQ(standin().get(kUserinfo, bearer(second)).json()["ret"], 1);
    EXPECT_EQ(standin().get(kLogout, bearer(first)).json()["ret"], -1)
        << "a token that is sent must still be valid";
    // The client forgets its token before it logs out, so it sends none.
    EXPECT_EQ(standin().get(kLogout).json()["ret"], 1);
}

TEST_F(StandinAccount, DemoAccountRecord)
{
    const json user = data(standin().get(kUserinfo, bearer(login())));
    EXPECT_EQ(user["unusedTraffic"], "97.35GB");
    EXPECT_EQ(user["expired_at"], "2027-06-30 23:59:59");
    EXPECT_EQ(user["enable"], 1);
    // id must be a JSON integer, while port may also arrive as text.
    EXPECT_TRUE(user["id"].is_number_integer());
    EXPECT_TRUE(isIntegerLike(user["port"]));
    EXPECT_TRUE(user["level"].is_string());
    EXPECT_TRUE(user["code"].is_string());
}

TEST_F(StandinAccount, ExpiredPlanAnswers445AndDisabledAccountIsMarked)
{
    // The expired account can still log in. The plan check happens at protected endpoints, which
    // answer ret 445.
    const QString expired = login("expired@vorta.example", kDemoPassword);
    ASSERT_FALSE(expired.isEmpty());
    for (const char *path : {kUserinfo, kNodes, kAuthUser}) {
        const json j = standin().get(path, bearer(expired)).json();
        EXPECT_EQ(j["ret"], 445) << path;
        EXPECT_FALSE(j["msg"].get<std::string>().empty()) << path;
    }

    const QString disabled = login("disabled@vorta.example", kDemoPassword);
    ASSERT_FALSE(disabled.isEmpty());
    // A disabled account still reads its userinfo, with enable 0, but authUser answers ret 0.
    EXPECT_EQ(data(standin().get(kUserinfo, bearer(disabled)))["enable"], 0);
    EXPECT_EQ(standin().get(kAuthUser, bearer(disabled)).json()["ret"], 0);
}

TEST_F(StandinAccount, NodeListCarriesEveryKeyAndEachProtocol)
{
    const QString token = login();
    const json user = data(standin().get(kUserinfo, bearer(token)));
    const auto reply = standin().get(kNodes, bearer(token));
    const json nodes = data(reply);
    ASSERT_TRUE(nodes.is_array());
    // Both parsers keep array order, so nodes[i] and wire[i] describe the same node.
    const auto wire = nlohmann::ordered_json::parse(reply.body.toStdString())["data"];

    std::multiset<int> hkUsers;
    bool trojanSni = false, trojanNoSni = false, aes = false, chacha = false, vless = false,
         vmess = false, numericText = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const json &n = nodes[i];
        EXPECT_EQ(keysInOrder(wire[i].dump()), kNodeKeys) << n.dump();
        for (const auto &key : kNodeKeys) {
            const bool isInt = std::find(kIntNodeKeys.begin(), kIntNodeKeys.end(), key) != kIntNodeKeys.end();
            if (isInt) {
                EXPECT_TRUE(isIntegerLike(n[key])) << key << " in " << n.dump();
            } else {
                EXPECT_TRUE(n[key].is_string() || n[key].is_null()) << key << " in " << n.dump();
            }
            // Set when any integer key, in any node, arrives as text.
            numericText = numericText || (isInt && n[key].is_string());
        }
        EXPECT_TRUE(n["id"].is_number_integer());
        EXPECT_EQ(n["host"], "127.0.0.1");
        const std::string type = n["type"];
        const bool hasSni = n["sni"].is_string() && !n["sni"].get<std::string>().empty();
        if (type == "trojan" || type == "shadowsocks") {
            // trojan and shadowsocks nodes carry the account's passwd.
            EXPECT_EQ(n["passwd"], user["passwd"]) << n.dump();
        }
        if (type == "trojan")
            (hasSni ? trojanSni : trojanNoSni) = true;
        if (type == "shadowsocks") {
            aes = aes || n["method"] == "aes-256-gcm";
            chacha = chacha || n["method"] == "chacha20-ietf-poly1305";
        }
        if (type == "v2ray") {
            EXPECT_EQ(n["uuid"], user["uuid"]) << n.dump();
            // vless may be an integer or text, so it goes through asInt.
            if (asInt(n["vless"]) == 1) {
                vless = true;
                EXPECT_FALSE(n["v2_sni"].get<std::string>().empty());
                // 43 characters from the URL-safe base64 alphabet, the unpadded length for 32
                // bytes.
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$"))
                                .match(QString::fromStdString(n["vless_pulkey"].get<std::string>()))
                                .hasMatch())
                    << n["vless_pulkey"];
            } else {
                vmess = true;
                EXPECT_EQ(asInt(n["v2_alter_id"]), 0);
                EXPECT_EQ(n["method"], "auto");
            }
        }
        const int rate = asInt(n["traffic_rate"]);
        EXPECT_TRUE(rate == 1 || rate == 2);
        if (n["country_code"] == "hk")
            hkUsers.insert(asInt(n["online_users"]));
    }
    // The list must contain every variant at least once.
    EXPECT_TRUE(trojanSni && trojanNoSni && aes && chacha && vless && vmess);
    EXPECT_TRUE(numericText) << "some numbers travel as text, as real services send them";
    // Exactly four hk nodes with these counts. The repeated 7 is the tie that
    // AuthUserGivesTheAccountsNode settles.
    EXPECT_EQ(hkUsers, (std::multiset<int>{7, 7, 12, 30}));
}

TEST_F(StandinAccount, NodePortsAnswerExceptOne)
{
    const json nodes = data(standin().get(kNodes, bearer(login())));
    int refused = 0;
    for (const auto &n : nodes) {
        QTcpSocket socket;
        // The port may arrive as text, so it goes through asInt.
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(asInt(n["port"])));
        if (!socket.waitForConnected(2000)) {
            // The missing node must refuse the connection, not time out.
            EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 1);
}

TEST_F(StandinAccount, NodeQueryDecidesOnVlessNodes)
{
    const QString token = login();
    const json all = data(standin().get(kNodes, bearer(token)));
    const json plain = data(standin().get("/api/client/v4/nodes", bearer(token)));
    ASSERT_TRUE(all.is_array() && plain.is_array());
    // Without ?vless=1, vless nodes are left out, so this list is shorter.
    EXPECT_LT(plain.size(), all.size());
    for (const auto &n : plain)
        EXPECT_NE(asInt(n["vless"]), 1);
    // A bad value, a repeated key and an extra key each give 400.
    for (const char *query : {"?vless=2", "?vless=1&vless=1", "?vless=1&page=2"})
        EXPECT_EQ(standin().get(QString("/api/client/v4/nodes") + query, bearer(token)).status, 400) << query;
}

TEST_F(StandinAccount, AuthUserGivesTheAccountsNode)
{
    const QString token = login();
    const auto reply = standin().get(kAuthUser, bearer(token));
    const json node = data(reply);
    EXPECT_EQ(keysInOrder(nlohmann::ordered_json::parse(reply.body.toStdString())["data"].dump()), kNodeKeys);
    // The Hong Kong node with the fewest users, first in list order among equals.
    int best = -1, bestUsers = INT_MAX;
    // The strict < keeps the first node among equal counts. With counts 7, 7, 12 and 30, the first
    // node with 7 wins.
    for (const auto &n : data(standin().get(kNodes, bearer(token))))
        if (n["country_code"] == "hk" && asInt(n["online_users"]) < bestUsers) {
            best = n["id"];
            bestUsers = asInt(n["online_users"]);
        }
    EXPECT_EQ(node["id"], best);
}

TEST_F(StandinAccount, SystemConfigurationAndVersionCheck)
{
    const auto reply = standin().get(kConfig);
    const json config = data(reply);
    EXPECT_EQ(keysInOrder(nlohmann::ordered_json::parse(reply.body.toStdString())["data"].dump()), kSysConfigKeys);
    for (const auto &key : kSysConfigKeys)
        if (key != "tag") {
            // rfind at position 0 tests for a prefix. tag is left out because it is an integer.
            EXPECT_EQ(config[key].get<std::string>().rfind("https://vorta.example/", 0), 0u) << key;
        }
    EXPECT_TRUE(config["tag"].is_number_integer());

    const json version = data(standin().get(kVersion));
    EXPECT_EQ(version["versionupdate"], 0);
    // Missing parameters, the key spelled appversion, an empty tag and a non-numeric version each
    // give 400.
    for (const char *bad : {"/api/client/v3/version", "/api/client/v3/version?tag=mac",
                            "/api/client/v3/version?tag=mac&appversion=2.1.3",
                            "/api/client/v3/version?tag=&appverion=2.1.3",
                            "/api/client/v3/version?tag=mac&appverion=latest"})
        EXPECT_EQ(standin().get(bad).status, 400) << bad;
}

TEST(StandinAccountOptions, OfferUpdateAnnouncesANewerVersion)
{
    // Starts its own process because the shared one runs without --offer-update.
    StandinAccountProcess standin({"--offer-update"});
    ASSERT_TRUE(standin.isUp());
    const json j = standin.get(kVersion).json();
    EXPECT_EQ(j["ret"], 1);
    EXPECT_EQ(j["data"]["versionupdate"], 1);
    EXPECT_FALSE(j["data"]["appmsg"].get<std::string>().empty());
    EXPECT_EQ(j["data"]["appdownload"].get<std::string>().rfind("https://", 0), 0u);
}

TEST_F(StandinAccount, WrongRequestsGetHttpErrors)
{
    struct Case { QByteArray method; QString path; QByteArray body; int status; QByteArray allow; };
    // A trailing slash gives 404, so matching is exact. A wrong verb gives 405 with Allow, and a
    // body or unknown query on GET gives 400.
    const std::vector<Case> cases = {
        {"GET", "/api/client/v4/unknown", {}, 404, {}},
        {"GET", "/api/client/v4/userinfo/", {}, 404, {}},
        {"GET", "/", {}, 404, {}},
        {"GET", kLogin, {}, 405, "POST"},
        {"PUT", kRegister, "{}", 405, "POST"},
        {"POST", kUserinfo, "{}", 405, "GET"},
        {"DELETE", kLogout, {}, 405, "GET"},
        {"GET", kConfig, "{\"x\":1}", 400, {}},
        {"GET", QString(kConfig) + "?debug=1", {}, 400, {}},
    };
    for (const auto &c : cases) {
        // request() lets each case choose its verb and attach a body.
        const auto reply = standin().request(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method.toStdString() << " " << c.path.toStdString();
        if (!c.allow.isEmpty()) {
            EXPECT_EQ(reply.header("Allow"), c.allow);
        }
    }
}

TEST_F(StandinAccount, MalformedHttpIsRejected)
{
    struct Case { QByteArray bytes; QByteArray statusLine; };
    // The cases are: no request shape, bare LF line ends, no Host, a relative target, HTTP/2.0
    // (505), chunked encoding (501), two Content-Length headers (400) and an oversized length
    // (413), expected before any body arrives.
    const std::vector<Case> cases = {
        {"NONSENSE\r\n\r\n", "HTTP/1.1 400"},
        {"GET /api/client/v3/getconfig HTTP/1.1\nHost: x\n\n", "HTTP/1.1 400"},
        {"GET /api/client/v3/getconfig HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"GET api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
        {"GET /api/client/v3/getconfig HTTP/2.0\r\nHost: x\r\n\r\n", "HTTP/1.1 505"},
        {"POST /api/client/v3/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501"},
        {"POST /api/client/v3/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "HTTP/1.1 400"},
        {"POST /api/client/v3/login HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n", "HTTP/1.1 413"},
    };
    for (const auto &c : cases) {
        // Only the prefix is checked, after at most one second.
        const QByteArray answer = standin().rawExchange(c.bytes, 1000);
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << c.bytes.toStdString() << " -> " << answer.toStdString();
    }
    // Well-formed requests on one connection are answered in turn.
    const QByteArray get = "GET /api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n";
    // Pipelined requests. The final Connection: close makes the server close, so rawExchange
    // returns early.
    const QByteArray both = standin().rawExchange(get + get + "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(both.count("HTTP/1.1 200"), 2);
    EXPECT_EQ(both.count("HTTP/1.1 404"), 1);
}

TEST_F(StandinAccount, InjectedRepliesReplaceTheAnswer)
{
    struct Case { json rule; int status; std::string ret; QByteArray exactBody; };
    // refuse gives 200 with ret 0, or the given ret. status sets the HTTP code, with an optional
    // body. body sends its text verbatim, even when it is not valid JSON.
    const std::vector<Case> cases = {
        {{{"mode", "refuse"}, {"msg", "账号已被封禁"}}, 200, "0", {}},
        {{{"mode", "refuse"}, {"msg", "套餐到期"}, {"ret", 445}}, 200, "445", {}},
        {{{"mode", "status"}, {"status", 502}}, 502, "", {}},
        {{{"mode", "status"}, {"status", 500}, {"body", "{\"ret\":0}"}}, 500, "", "{\"ret\":0}"},
        {{{"mode", "body"}, {"body", "{\"ret\":1,\"data\":"}}, 200, "", "{\"ret\":1,\"data\":"},
        {{{"mode", "body"}, {"body", "[]"}}, 200, "", "[]"},
    };
    for (const auto &c : cases) {
        json rule = c.rule;
        rule["path"] = "/api/client/v3/getconfig";
        inject(rule);
        const auto reply = standin().get(kConfig);
        EXPECT_EQ(reply.status, c.status) << rule.dump();
        if (!c.ret.empty()) {
            // An empty ret string means ret and msg are not checked.
            EXPECT_EQ(reply.json()["ret"], std::stoi(c.ret)) << rule.dump();
            EXPECT_EQ(reply.json()["msg"], c.rule["msg"]) << rule.dump();
        }
        if (!c.exactBody.isEmpty()) {
            EXPECT_EQ(reply.body, c.exactBody) << rule.dump();
        }
        // Other paths are untouched.
        EXPECT_EQ(standin().get(kVersion).json()["ret"], 1);
    }
}

TEST_F(StandinAccount, InjectedDelayHangAndClose)
{
    // delay keeps the normal answer. The clock proves the reply waited at least 400 ms.
    inject({{"path", kConfig}, {"mode", "delay"}, {"delayMs", 400}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 1);
    EXPECT_GE(clock.elapsed(), 400);

    inject({{"path", kConfig}, {"mode", "hang"}});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, standin().port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("GET /api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waits 800 ms for nothing to arrive, then confirms the server has not closed the connection.
    EXPECT_FALSE(socket.waitForReadyRead(800)) << "a hung request gets no answer";
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState) << "and its connection stays open";

    inject({{"path", kConfig}, {"mode", "close"}});
    // close drops the connection without a reply, so nothing is received.
    const QByteArray answer = standin().rawExchange("GET /api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(answer.isEmpty());
}

TEST_F(StandinAccount, InjectionBudgetWildcardClearAndReset)
{
    // count 2 means two refusals, and the third request gets the real answer.
    inject({{"path", kConfig}, {"mode", "refuse"}, {"count", 2}});
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 0);
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 0);
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 1) << "the budget is spent";

    // The rule's query is dropped for matching, so plain kConfig is caught.
    inject({{"path", "/api/client/v3/getconfig?ignored=1"}, {"mode", "status"}, {"status", 503}});
    EXPECT_EQ(standin().get(kConfig).status, 503) << "a query in the rule's path is ignored";
    // clear removes the rules for kConfig.
    inject({{"path", kConfig}, {"mode", "clear"}});
    EXPECT_EQ(standin().get(kConfig).status, 200);

    // The wildcard covers every service endpoint, both GET and POST, but not /__control.
    inject({{"path", "*"}, {"mode", "status"}, {"status", 500}});
    EXPECT_EQ(standin().get(kVersion).status, 500);
    EXPECT_EQ(standin().postJson(kLogin, credentials(kDemoEmail, kDemoPassword)).status, 500);
    EXPECT_EQ(standin().get("/__control/requests").status, 200) << "control is never affected";
    // reset also removes the wildcard rule.
    ASSERT_EQ(standin().request("POST", "/__control/reset").status, 200);
    EXPECT_EQ(standin().get(kVersion).status, 200);
}

TEST_F(StandinAccount, BadInjectionRulesAreRefused)
{
    // Each body breaks one rule: it is not JSON or not an object; path or mode is missing; the
    // mode is unknown; the path is relative or targets /__control; status is out of range or a
    // string; delayMs is missing or negative; body is missing; refuse has ret 1; count is 0; a
    // field is unknown; or contentType contains CR LF.
    const std::vector<std::string> bad = {
        "not json",
        R"([])",
        R"({"mode":"refuse"})",
        R"({"path":"/api/client/v3/getconfig"})",
        R"({"path":"/api/client/v3/getconfig","mode":"explode"})",
        R"({"path":"api/client/v3/getconfig","mode":"hang"})",
        R"({"path":"/__control/reset","mode":"hang"})",
        R"({"path":"/api/client/v3/getconfig","mode":"status","status":99})",
        R"({"path":"/api/client/v3/getconfig","mode":"status","status":"500"})",
        R"({"path":"/api/client/v3/getconfig","mode":"delay"})",
        R"({"path":"/api/client/v3/getconfig","mode":"delay","delayMs":-5})",
        R"({"path":"/api/client/v3/getconfig","mode":"body"})",
        R"({"path":"/api/client/v3/getconfig","mode":"refuse","ret":1})",
        R"({"path":"/api/client/v3/getconfig","mode":"refuse","count":0})",
        R"({"path":"/api/client/v3/getconfig","mode":"refuse","colour":"red"})",
        R"({"path":"/api/client/v3/getconfig","mode":"body","body":"x","contentType":"a\r\nX-Evil: 1"})",
    };
    for (const auto &body : bad)
        EXPECT_EQ(standin().postJson("/__control/inject", QByteArray::fromStdString(body)).status, 400) << body;
    EXPECT_EQ(standin().get("/__control/inject").status, 405);
    EXPECT_EQ(standin().get("/__control/nothing").status, 404);
    // None of the refused rules took effect.
    EXPECT_EQ(standin().get(kConfig).status, 200) << "no refused rule took effect";
}

TEST_F(StandinAccount, RequestLogShowsTheTokenHeaderAsSent)
{
    standin().get(kUserinfo);
    standin().get(kUserinfo, QByteArray("Bearer "));
    standin().get(kNodes, QByteArray("Bearer abc"));
    standin().postJson(kLogin, credentials(kDemoEmail, "x"));

    const json log = standin().get("/__control/requests").json();
    ASSERT_TRUE(log.is_array());
    // Four entries, so neither the reset from SetUp nor this read of the log is included.
    ASSERT_EQ(log.size(), 4u) << log.dump();
    // A missing header is logged as null, and an empty token is logged as sent.
    EXPECT_TRUE(log[0]["authorization"].is_null());
    EXPECT_EQ(log[1]["authorization"], "Bearer ");
    EXPECT_EQ(log[2]["authorization"], "Bearer abc");
    // Path and query are stored separately, and a request without a query gets null.
    EXPECT_EQ(log[2]["path"], "/api/client/v4/nodes");
    EXPECT_EQ(log[2]["query"], "vless=1");
    EXPECT_TRUE(log[0]["query"].is_null());
    EXPECT_EQ(log[3]["method"], "POST");
    // The body is logged as raw text, so it is parsed again here.
    EXPECT_EQ(json::parse(log[3]["body"].get<std::string>())["email"], kDemoEmail);
    EXPECT_TRUE(log[0]["body"].is_null());
}

TEST(StandinAccountOptions, CommandLineInjectionAndBadOptions)
{
    // Rules given on the command line use the form path=mode:argument.
    StandinAccountProcess standin({"--inject", "/api/client/v3/login=refuse:账号已被封禁",
                                   "--inject", "/api/client/v3/getconfig=status:503"});
    ASSERT_TRUE(standin.isUp());
    const json j = standin.postJson(kLogin, credentials(kDemoEmail, kDemoPassword)).json();
    EXPECT_EQ(j["ret"], 0);
    EXPECT_EQ(j["msg"], "账号已被封禁");
    EXPECT_EQ(standin.get(kConfig).status, 503);

    // Each set is refused with exit code 2: an unknown mode, a rule with no '=', a port above
    // 65535, and a demo email that clashes with a built-in account.
    for (const QStringList &args : {QStringList{"--inject", "/x=explode"}, QStringList{"--inject", "nopath"},
                                    QStringList{"--port", "70000"}, QStringList{"--demo-email", "expired@vorta.example"}}) {
        StandinAccountProcess refused(args);
        EXPECT_FALSE(refused.isUp()) << args.join(' ').toStdString();
        // Waits for the exit before reading exitCode().
        refused.process().waitForFinished(5000);
        EXPECT_EQ(refused.process().exitCode(), 2) << args.join(' ').toStdString();
    }
}

TEST(StandinAccountOptions, StateFileKeepsAccountsAndSessionsWithoutSecrets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath("accounts.json");
    QString token;
    {
        StandinAccountProcess first({"--state", state});
        ASSERT_TRUE(first.isUp());
        const json j = first.postJson(kRegister, credentials("kept@vorta.example", "kept-password")).json();
        ASSERT_EQ(j["ret"], 1);
        token = QString::fromStdString(j["data"]["access_token"].get<std::string>());
        // The file is read only after SIGTERM has ended the process with code 0.
        EXPECT_EQ(first.stop(SIGTERM), 0);
    }
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("kept@vorta.example"));
    EXPECT_FALSE(stored.contains("kept-password"));
    // The file holds the email but neither the password nor the token as plain text.
    EXPECT_FALSE(stored.contains(token.toUtf8()));
    file.close();

    {
        StandinAccountProcess second({"--state", state});
        ASSERT_TRUE(second.isUp());
        // A new process on the same file keeps the session, allows login and refuses a duplicate
        // registration.
        EXPECT_EQ(second.get(kUserinfo, bearer(token)).json()["ret"], 1) << "the session survived";
        EXPECT_EQ(second.postJson(kLogin, credentials("kept@vorta.example", "kept-password")).json()["ret"], 1);
        EXPECT_EQ(second.postJson(kRegister, credentials("kept@vorta.example", "other-pass")).json()["ret"], 0);
    }

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This JSON lacks its closing brace.
    file.write("{\"version\":1,\"accounts\":[{\"id\":\"x\"}]");
    file.close();
    StandinAccountProcess damaged({"--state", state});
    EXPECT_FALSE(damaged.isUp());
    damaged.process().waitForFinished(5000);
    // A damaged state file stops startup with exit code 2, and the file is not overwritten.
    EXPECT_EQ(damaged.process().exitCode(), 2);
    QFile check(state);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_TRUE(check.readAll().startsWith("{\"version\":1,\"accounts\":[{\"id\":\"x\"}]"))
        << "a damaged file is left as it was";
}

TEST(StandinAccountOptions, SignalsEndTheProcessCleanly)
{
    // A fresh process for each signal, and each must exit with code 0.
    for (int sig : {SIGINT, SIGTERM}) {
        StandinAccountProcess standin;
        ASSERT_TRUE(standin.isUp());
        EXPECT_EQ(standin.stop(sig), 0) << "signal " << sig;
    }
}

int main(int argc, char **argv)
{
    // request() relies on QNetworkAccessManager and a QEventLoop, and both need a Qt application
    // object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
