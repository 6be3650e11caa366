// The account API of the stand-in: sessions, records and the node list.

#include "standin_account_fixture.h"

#include <QTcpSocket>

#include <climits>
#include <set>

using namespace standin_account;

TEST_F(StandinAccount, PrintsItsLoopbackUrlFirst)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$"))
                    .match(standin().url()).hasMatch())
        << standin().url().toStdString();
}

TEST_F(StandinAccount, LoginGivesAFreshTokenAndFullRecords)
{
    const auto first = standin().postJson(kLogin, credentials(kDemoEmail, kDemoPassword));
    const json d = data(first);
    ASSERT_TRUE(d.is_object());
    // Only the first 16 characters are compared, so a charset parameter after application/json is
    // accepted.
    EXPECT_EQ(first.header("Content-Type").left(16), "application/json");

    // ordered_json keeps the keys in the order they arrived, which plain json would sort;
    // keysInOrder then compares them with the expected key lists.
    const auto body = nlohmann::ordered_json::parse(first.body.toStdString());
    EXPECT_EQ(keysInOrder(body["data"].dump()), kLoginKeys);
    EXPECT_EQ(keysInOrder(body["data"]["user"].dump()), kUserKeys);
    EXPECT_EQ(d["user"]["account"], kDemoEmail);

    const QString token = QString::fromStdString(d["access_token"].get<std::string>());
    EXPECT_GE(token.size(), 32);
    // login() opens a second session with the demo credentials, and its token must differ from the
    // first.
    EXPECT_NE(token, login()) << "every login opens its own session";
}

TEST_F(StandinAccount, LoginRefusesWrongOrEmptyCredentials)
{
    struct Case { std::string email, password, msg; };
    // A wrong password, an unknown address and an upper-cased address all get the same
    // wrong-credentials message; an empty field gets the empty-field message instead.
    const std::vector<Case> cases = {
        {kDemoEmail, "wrong-password", "邮箱或密码错误"},
        {"nobody@vorta.example", kDemoPassword, "邮箱或密码错误"},
        {"DEMO@vorta.example", "Vorta-Demo", "邮箱或密码错误"},
        {kDemoEmail, "", "邮箱或密码不能为空"},
        {"", kDemoPassword, "邮箱或密码不能为空"},
    };
    for (const auto &c : cases) {
        const auto reply = standin().postJson(kLogin, credentials(c.email, c.password));
        // Refusals are not HTTP errors: they come back as status 200 with ret 0, the message and
        // null data.
        ASSERT_EQ(reply.status, 200);
        const json j = reply.json();
        EXPECT_EQ(j["ret"], 0) << c.email << " / " << c.password;
        EXPECT_EQ(j["msg"], c.msg) << c.email << " / " << c.password;
        EXPECT_TRUE(j["data"].is_null());
    }
}

TEST_F(StandinAccount, MalformedCredentialBodiesAreHttpErrors)
{
    struct Case { QByteArray contentType, body; int status; };
    // Empty, cut-off, array, missing-password, numeric-password, null-email, extra-field and
    // misspelled-key bodies are 400; a content type other than JSON is 415, even when the body
    // itself would be valid.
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
    // Login and register both check the body in the same way, so every case runs against each
    // path.
    for (const char *path : {kLogin, kRegister}) {
        for (const auto &c : cases) {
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
    // Registering returns a session token at once, and userinfo accepts it without a separate
    // login.
    const json created = data(standin().postJson(kRegister, credentials(email, "s3cret-pass")));
    ASSERT_TRUE(created.is_object());
    const QString token = QString::fromStdString(created["access_token"].get<std::string>());
    const json user = data(standin().get(kUserinfo, bearer(token)));
    EXPECT_EQ(user["account"], email);
    EXPECT_EQ(user["enable"], 1);
    EXPECT_EQ(user["unusedTraffic"], "10.00GB");

    EXPECT_FALSE(login(email, "s3cret-pass").isEmpty());

    struct Case { std::string email, password, msg; };
    // Uniqueness ignores case, so a mixed-case form of the new address is refused as taken; the
    // other cases cover the address format and a password of five characters.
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
    // Missing header, Bearer with nothing after it, an unknown token, the token without a scheme,
    // a wrong scheme, and a valid token with one extra character.
    const std::vector<std::optional<QByteArray>> badHeaders = {
        std::nullopt, QByteArray("Bearer "), QByteArray("Bearer not-a-token"),
        token.toUtf8(), "Token " + token.toUtf8(), bearer(token) + "x"};
    for (const char *path : {kAuthUser, kUserinfo, kNodes}) {
        for (const auto &header : badHeaders) {
            const auto reply = standin().get(path, header);
            // A failed session check is still HTTP 200, with ret -1 and the session-expired
            // message.
            ASSERT_EQ(reply.status, 200) << path;
            const json j = reply.json();
            EXPECT_EQ(j["ret"], -1) << path << " " << header.value_or("<none>").toStdString();
            EXPECT_EQ(j["msg"], kSessionExpired) << path;
        }
        // The correct header still works after the refusals, so the bad headers did not end the
        // session.
        EXPECT_FALSE(data(standin().get(path, bearer(token))).is_null()) << path;
    }
}

TEST_F(StandinAccount, LogoutEndsOnlyItsOwnSession)
{
    const QString first = login();
    const QString second = login();

    // Logout answers with the system configuration, with the same keys as the config endpoint.
    const auto out = standin().get(kLogout, bearer(first));
    const auto config = nlohmann::ordered_json::parse(out.body.toStdString());
    EXPECT_EQ(config["ret"], 1);
    EXPECT_EQ(keysInOrder(config["data"].dump()), kSysConfigKeys);

    // Only the first token stops working; the second session stays valid.
    EXPECT_EQ(standin().get(kUserinfo, bearer(first)).json()["ret"], -1);
    EXPECT_EQ(standin().get(kUserinfo, bearer(second)).json()["ret"], 1);
    EXPECT_EQ(standin().get(kLogout, bearer(first)).json()["ret"], -1)
        << "a token that is sent must still be valid";
    // The client forgets its token before it logs out, so it sends none.
    EXPECT_EQ(standin().get(kLogout).json()["ret"], 1);
}

TEST_F(StandinAccount, DemoAccountRecord)
{
    // The demo account's values are fixed; port may come as a number or as numeric text, while id
    // must be a real integer.
    const json user = data(standin().get(kUserinfo, bearer(login())));
    EXPECT_EQ(user["unusedTraffic"], "97.35GB");
    EXPECT_EQ(user["expired_at"], "2027-06-30 23:59:59");
    EXPECT_EQ(user["enable"], 1);
    EXPECT_TRUE(user["id"].is_number_integer());
    EXPECT_TRUE(isIntegerLike(user["port"]));
    EXPECT_TRUE(user["level"].is_string());
    EXPECT_TRUE(user["code"].is_string());
}

TEST_F(StandinAccount, ExpiredPlanAnswers445AndDisabledAccountIsMarked)
{
    // An account with an expired plan can still log in; each protected endpoint then answers ret
    // 445 with a non-empty message.
    const QString expired = login("expired@vorta.example", kDemoPassword);
    ASSERT_FALSE(expired.isEmpty());
    for (const char *path : {kUserinfo, kNodes, kAuthUser}) {
        const json j = standin().get(path, bearer(expired)).json();
        EXPECT_EQ(j["ret"], 445) << path;
        EXPECT_FALSE(j["msg"].get<std::string>().empty()) << path;
    }

    const QString disabled = login("disabled@vorta.example", kDemoPassword);
    ASSERT_FALSE(disabled.isEmpty());
    // A disabled account still gets its record with enable 0, while auth-user answers ret 0.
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
    // wire keeps the key order for the per-node key check, and nodes supplies the values.
    const auto wire = nlohmann::ordered_json::parse(reply.body.toStdString())["data"];

    std::multiset<int> hkUsers;
    bool trojanSni = false, trojanNoSni = false, aes = false, chacha = false, vless = false,
         vmess = false, numericText = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const json &n = nodes[i];
        EXPECT_EQ(keysInOrder(wire[i].dump()), kNodeKeys) << n.dump();
        for (const auto &key : kNodeKeys) {
            // Keys in kIntNodeKeys must be integer-like, a number or numeric text; every other key
            // must be a string or null.
            const bool isInt = std::find(kIntNodeKeys.begin(), kIntNodeKeys.end(), key) != kIntNodeKeys.end();
            if (isInt) {
                EXPECT_TRUE(isIntegerLike(n[key])) << key << " in " << n.dump();
            } else {
                EXPECT_TRUE(n[key].is_string() || n[key].is_null()) << key << " in " << n.dump();
            }
            // Records whether at least one integer key arrived as text.
            numericText = numericText || (isInt && n[key].is_string());
        }
        EXPECT_TRUE(n["id"].is_number_integer());
        EXPECT_EQ(n["host"], "127.0.0.1");
        const std::string type = n["type"];
        const bool hasSni = n["sni"].is_string() && !n["sni"].get<std::string>().empty();
        // trojan and shadowsocks nodes must carry the account's passwd, and v2ray nodes its uuid.
        if (type == "trojan" || type == "shadowsocks") {
            EXPECT_EQ(n["passwd"], user["passwd"]) << n.dump();
        }
        // The final check needs at least one trojan node with a non-empty sni and one without.
        if (type == "trojan")
            (hasSni ? trojanSni : trojanNoSni) = true;
        if (type == "shadowsocks") {
            aes = aes || n["method"] == "aes-256-gcm";
            chacha = chacha || n["method"] == "chacha20-ietf-poly1305";
        }
        if (type == "v2ray") {
            EXPECT_EQ(n["uuid"], user["uuid"]) << n.dump();
            // asInt lets a text "1" count too; vless nodes need a v2_sni and a 43-character key of
            // letters, digits, '-' and '_', and every other v2ray node counts as vmess with alter
            // id 0 and method auto.
            if (asInt(n["vless"]) == 1) {
                vless = true;
                EXPECT_FALSE(n["v2_sni"].get<std::string>().empty());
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
        // traffic_rate may be only 1 or 2.
        EXPECT_TRUE(rate == 1 || rate == 2);
        if (n["country_code"] == "hk")
            hkUsers.insert(asInt(n["online_users"]));
    }
    EXPECT_TRUE(trojanSni && trojanNoSni && aes && chacha && vless && vmess);
    EXPECT_TRUE(numericText) << "some numbers travel as text, as real services send them";
    // Online users of the hk nodes as a multiset: exactly four such nodes, with counts 7, 7, 12
    // and 30 in any order.
    EXPECT_EQ(hkUsers, (std::multiset<int>{7, 7, 12, 30}));
}

TEST_F(StandinAccount, NodePortsAnswerExceptOne)
{
    const json nodes = data(standin().get(kNodes, bearer(login())));
    // Connects to each node's loopback port with a 2 s timeout; exactly one must fail, and any
    // failure must be a refusal, not a timeout.
    int refused = 0;
    for (const auto &n : nodes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(asInt(n["port"])));
        if (!socket.waitForConnected(2000)) {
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
    // The bare path leaves out the vless nodes, so its list is shorter; an unknown vless value, a
    // repeated vless or an extra parameter gets 400.
    const json plain = data(standin().get("/api/client/v4/nodes", bearer(token)));
    ASSERT_TRUE(all.is_array() && plain.is_array());
    EXPECT_LT(plain.size(), all.size());
    for (const auto &n : plain)
        EXPECT_NE(asInt(n["vless"]), 1);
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
            // Every value except tag must begin with the service's https base URL; rfind at
            // position 0 returns 0 only for such a prefix.
            EXPECT_EQ(config[key].get<std::string>().rfind("https://vorta.example/", 0), 0u) << key;
        }
    EXPECT_TRUE(config["tag"].is_number_integer());

    const json version = data(standin().get(kVersion));
    // The valid kVersion query reports no update; a query missing tag or appverion, an empty tag,
    // a differently spelled key or the value latest gets 400.
    EXPECT_EQ(version["versionupdate"], 0);
    for (const char *bad : {"/api/client/v3/version", "/api/client/v3/version?tag=mac",
                            "/api/client/v3/version?tag=mac&appversion=2.1.3",
                            "/api/client/v3/version?tag=&appverion=2.1.3",
                            "/api/client/v3/version?tag=mac&appverion=latest"})
        EXPECT_EQ(standin().get(bad).status, 400) << bad;
}
