// The stand-in's strictness, failure injection, request log and process options.

#include "standin_account_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

using namespace standin_account;

// Starts its own process, because the shared fixture's process runs without --offer-update.
TEST(StandinAccountOptions, OfferUpdateAnnouncesANewerVersion)
{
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
    // A trailing slash gives 404, so paths must match exactly. A wrong verb gives 405 with an
    // Allow header naming the accepted verb, and a GET that carries a body or an unknown query
    // gives 400.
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
        // request() is used directly so that each case can choose its verb and send a body even
        // with GET.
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
    // The cases are: a line with no request shape, bare LF line ends, a missing Host, a relative
    // target, an unsupported version (505), chunked encoding (501), two Content-Length headers
    // (400) and a length too large to accept (413). The 413 is expected with no body sent.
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
        // Only the start of the answer is checked. The one-second wait covers servers that keep
        // the connection open.
        const QByteArray answer = standin().rawExchange(c.bytes, 1000);
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << c.bytes.toStdString() << " -> " << answer.toStdString();
    }
    // Well-formed requests on one connection are answered in turn.
    const QByteArray get = "GET /api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n";
    // Three pipelined requests on one connection. The last one asks for Connection: close, so the
    // server closes and rawExchange returns before its wait runs out.
    const QByteArray both = standin().rawExchange(get + get + "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(both.count("HTTP/1.1 200"), 2);
    EXPECT_EQ(both.count("HTTP/1.1 404"), 1);
}

TEST_F(StandinAccount, InjectedRepliesReplaceTheAnswer)
{
    struct Case { json rule; int status; std::string ret; QByteArray exactBody; };
    // refuse gives HTTP 200 with an envelope whose ret is 0, or the ret the rule gives. status
    // sets the HTTP code and can carry a body. body sends its text exactly as given, even when it
    // is not valid JSON.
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
        // Every case targets the same path, so kVersion below shows that rules do not spread to
        // other paths.
        rule["path"] = "/api/client/v3/getconfig";
        inject(rule);
        const auto reply = standin().get(kConfig);
        EXPECT_EQ(reply.status, c.status) << rule.dump();
        if (!c.ret.empty()) {
            // ret is kept as a string so that an empty value means the check is skipped.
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
    // delay still gives the normal answer, only later. The elapsed time proves the wait happened.
    inject({{"path", kConfig}, {"mode", "delay"}, {"delayMs", 400}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 1);
    EXPECT_GE(clock.elapsed(), 400);

    // A raw socket is used because request() would time out, while here the test needs to see the
    // connection still open.
    inject({{"path", kConfig}, {"mode", "hang"}});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, standin().port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("GET /api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_FALSE(socket.waitForReadyRead(800)) << "a hung request gets no answer";
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState) << "and its connection stays open";

    // close drops the connection without answering, so rawExchange returns nothing.
    inject({{"path", kConfig}, {"mode", "close"}});
    const QByteArray answer = standin().rawExchange("GET /api/client/v3/getconfig HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(answer.isEmpty());
}

TEST_F(StandinAccount, InjectionBudgetWildcardClearAndReset)
{
    // count limits how many requests the rule answers. After two uses the real reply comes back.
    inject({{"path", kConfig}, {"mode", "refuse"}, {"count", 2}});
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 0);
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 0);
    EXPECT_EQ(standin().get(kConfig).json()["ret"], 1) << "the budget is spent";

    // Matching ignores the query in the rule's path, so this rule catches plain kConfig.
    inject({{"path", "/api/client/v3/getconfig?ignored=1"}, {"mode", "status"}, {"status", 503}});
    EXPECT_EQ(standin().get(kConfig).status, 503) << "a query in the rule's path is ignored";
    // clear removes the rules for that path.
    inject({{"path", kConfig}, {"mode", "clear"}});
    EXPECT_EQ(standin().get(kConfig).status, 200);

    // The wildcard catches every service endpoint, both GET and POST, but never /__control.
    inject({{"path", "*"}, {"mode", "status"}, {"status", 500}});
    EXPECT_EQ(standin().get(kVersion).status, 500);
    EXPECT_EQ(standin().postJson(kLogin, credentials(kDemoEmail, kDemoPassword)).status, 500);
    EXPECT_EQ(standin().get("/__control/requests").status, 200) << "control is never affected";
    // reset also removes the wildcard rule, as the following 200 shows.
    ASSERT_EQ(standin().request("POST", "/__control/reset").status, 200);
    EXPECT_EQ(standin().get(kVersion).status, 200);
}

TEST_F(StandinAccount, BadInjectionRulesAreRefused)
{
    // Each body breaks one rule: it is not JSON or not an object; path or mode is missing; the
    // mode is unknown; the path is relative or targets the control endpoints; status is out of
    // range or is a string; delayMs is missing or negative; body is missing; refuse has ret 1;
    // count is 0; a field is unknown; or contentType contains CR LF.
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
    // Confirms that none of the refused rules was stored.
    EXPECT_EQ(standin().get(kConfig).status, 200) << "no refused rule took effect";
}

TEST_F(StandinAccount, RequestLogShowsTheTokenHeaderAsSent)
{
    // The first call sends no Authorization header at all, and the second sends the scheme with an
    // empty token.
    standin().get(kUserinfo);
    standin().get(kUserinfo, QByteArray("Bearer "));
    standin().get(kNodes, QByteArray("Bearer abc"));
    standin().postJson(kLogin, credentials(kDemoEmail, "x"));

    const json log = standin().get("/__control/requests").json();
    ASSERT_TRUE(log.is_array());
    // Exactly four entries, so the log holds neither the reset made in SetUp nor the read of the
    // log itself.
    ASSERT_EQ(log.size(), 4u) << log.dump();
    EXPECT_TRUE(log[0]["authorization"].is_null());
    EXPECT_EQ(log[1]["authorization"], "Bearer ");
    EXPECT_EQ(log[2]["authorization"], "Bearer abc");
    EXPECT_EQ(log[2]["path"], "/api/client/v4/nodes");
    // Path and query are logged as separate fields. A request with no query has a null query, and
    // a GET with no body has a null body.
    EXPECT_EQ(log[2]["query"], "vless=1");
    EXPECT_TRUE(log[0]["query"].is_null());
    EXPECT_EQ(log[3]["method"], "POST");
    // The body is logged as text, so it is parsed again to read the email.
    EXPECT_EQ(json::parse(log[3]["body"].get<std::string>())["email"], kDemoEmail);
    EXPECT_TRUE(log[0]["body"].is_null());
}

TEST(StandinAccountOptions, CommandLineInjectionAndBadOptions)
{
    // The --inject syntax is path=mode:argument. Rules given at startup act like rules posted to
    // /__control/inject.
    StandinAccountProcess standin({"--inject", "/api/client/v3/login=refuse:账号已被封禁",
                                   "--inject", "/api/client/v3/getconfig=status:503"});
    ASSERT_TRUE(standin.isUp());
    const json j = standin.postJson(kLogin, credentials(kDemoEmail, kDemoPassword)).json();
    EXPECT_EQ(j["ret"], 0);
    EXPECT_EQ(j["msg"], "账号已被封禁");
    EXPECT_EQ(standin.get(kConfig).status, 503);

    // Each option set is refused: an unknown mode, a rule with no '=', a port above 65535, and a
    // demo email already taken by a built-in account. In each case the process should exit with
    // code 2 before printing a URL.
    for (const QStringList &args : {QStringList{"--inject", "/x=explode"}, QStringList{"--inject", "nopath"},
                                    QStringList{"--port", "70000"}, QStringList{"--demo-email", "expired@vorta.example"}}) {
        StandinAccountProcess refused(args);
        EXPECT_FALSE(refused.isUp()) << args.join(' ').toStdString();
        // Waits for the exit so that exitCode() reflects the real result.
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
        // --state names the file where accounts and sessions persist between runs.
        StandinAccountProcess first({"--state", state});
        ASSERT_TRUE(first.isUp());
        const json j = first.postJson(kRegister, credentials("kept@vorta.example", "kept-password")).json();
        ASSERT_EQ(j["ret"], 1);
        token = QString::fromStdString(j["data"]["access_token"].get<std::string>());
        // The file is read only after a clean SIGTERM exit with code 0.
        EXPECT_EQ(first.stop(SIGTERM), 0);
    }
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("kept@vorta.example"));
    EXPECT_FALSE(stored.contains("kept-password"));
    // Neither the password nor the token may appear as plain text in the file.
    EXPECT_FALSE(stored.contains(token.toUtf8()));
    file.close();

    {
        StandinAccountProcess second({"--state", state});
        ASSERT_TRUE(second.isUp());
        // A second process using the same file accepts the earlier token and login, and still
        // refuses a duplicate registration.
        EXPECT_EQ(second.get(kUserinfo, bearer(token)).json()["ret"], 1) << "the session survived";
        EXPECT_EQ(second.postJson(kLogin, credentials("kept@vorta.example", "kept-password")).json()["ret"], 1);
        EXPECT_EQ(second.postJson(kRegister, credentials("kept@vorta.example", "other-pass")).json()["ret"], 0);
    }

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This JSON lacks its closing brace. The process must refuse to start with exit code 2 and
    // leave the file unchanged.
    file.write("{\"version\":1,\"accounts\":[{\"id\":\"x\"}]");
    file.close();
    StandinAccountProcess damaged({"--state", state});
    EXPECT_FALSE(damaged.isUp());
    damaged.process().waitForFinished(5000);
    EXPECT_EQ(damaged.process().exitCode(), 2);
    QFile check(state);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_TRUE(check.readAll().startsWith("{\"version\":1,\"accounts\":[{\"id\":\"x\"}]"))
        << "a damaged file is left as it was";
}

TEST(StandinAccountOptions, SignalsEndTheProcessCleanly)
{
    // A fresh process for each signal. Both SIGINT and SIGTERM must lead to exit code 0.
    for (int sig : {SIGINT, SIGTERM}) {
        StandinAccountProcess standin;
        ASSERT_TRUE(standin.isUp());
        EXPECT_EQ(standin.stop(sig), 0) << "signal " << sig;
    }
}
