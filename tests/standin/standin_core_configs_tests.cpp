// GET, PUT and PATCH /configs: what loads, what is refused and with which message.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include "standin_core_http.h"
#include "standin_core_process.h"

using nlohmann::json;

namespace {

// Start-up body with one trojan node, a select group named proxy holding it, and a MATCH rule to
// that group. Tests read that group to see whether a later load changed anything.
const QByteArray kBody = R"(proxies:
  - {name: node A, type: trojan, server: a.example, port: 443, password: pw}
proxy-groups:
  - {name: proxy, type: select, proxies: [node A]}
rules:
  - MATCH,proxy
)";

class ConfigsTest : public ::testing::Test
{
protected:
    // Every test starts from a process loaded with header plus kBody; a failed start aborts the
    // test and prints the process output.
    void SetUp() override
    {
        core.writeFile("config.yaml", core.header() + kBody);
        ASSERT_TRUE(core.start("config.yaml")) << core.output().toStdString();
    }
    // Serializes body to JSON for PUT /configs with the process secret; a given query must include
    // its leading '?'.
    RawResponse put(const json &body, const QByteArray &query = {})
    {
        return authed(core.apiPort(), core.secret(), "PUT", "/configs" + query, QByteArray::fromStdString(body.dump()));
    }
    // Sends the bytes unchanged, so malformed, empty or non-JSON bodies can be tested.
    RawResponse putRaw(const QByteArray &body) { return authed(core.apiPort(), core.secret(), "PUT", "/configs", body); }
    json getJson(const QByteArray &path)
    {
        return json::parse(authed(core.apiPort(), core.secret(), "GET", path).body.toStdString());
    }
    // Parses with exceptions off, so a non-JSON body or one without a message gives "" instead of
    // throwing. A substring search on "" then fails, and the caller prints the body.
    std::string message(const RawResponse &response)
    {
        json body = json::parse(response.body.toStdString(), nullptr, false);
        return body.is_object() && body.contains("message") ? body["message"].get<std::string>() : "";
    }
    StandinProcess core;
};

TEST_F(ConfigsTest, RefusesWhatTheCoreRefuses)
{
    // Each proxy case appends its type and fields to this prefix, forming a one-node list whose
    // node is named n.
    const std::string node = "proxies:\n  - {name: n, type: ";
    struct Case
    {
        const char *what;
        std::string yaml;
        std::string message;
    };
    // Each yaml is sent as a payload that replaces the whole config, so "rule to a missing group"
    // fails because kBody's group is gone. The expected text only has to appear somewhere in the
    // message. Note that "warn" is refused here while "WARNING" is accepted below.
    const Case cases[] = {
        {"quoted port", "mixed-port: \"7890\"\n", "cannot unmarshal !!str `7890` into int"},
        {"bad mode", "mode: sideways\n", "invalid mode"},
        {"warn is not a log level", "log-level: warn\n", "invalid log level"},
        {"bad find-process-mode", "find-process-mode: never\n", "find process mode"},
        {"bad tun stack", "tun: {enable: false, stack: lwip}\n", "tun stack"},
        {"unknown sniffer protocol", "sniffer: {enable: true, sniff: {FTP: {ports: [21]}}}\n", "sniffer type"},
        {"bad sniffer range", "sniffer: {sniff: {HTTP: {ports: [\"8080-70000\"]}}}\n", "port range"},
        {"dns on without nameserver", "dns: {enable: true, nameserver: []}\n", "NameServer cannot be empty"},
        {"trojan without password", node + "trojan, server: s, port: 1}\n", "proxy 0: key 'password' missing"},
        {"ss with empty cipher", node + "ss, server: s, port: 1, cipher: '', password: p}\n", "unknown method"},
        {"ss without cipher", node + "ss, server: s, port: 1, password: p}\n", "key 'cipher' missing"},
        {"ss with unknown cipher", node + "ss, server: s, port: 1, cipher: rot13, password: p}\n", "unknown method"},
        {"ss with empty password", node + "ss, server: s, port: 1, cipher: aes-128-gcm, password: ''}\n", "password"},
        {"vmess without cipher", node + "vmess, server: s, port: 1, uuid: u, alterId: 0}\n", "key 'cipher' missing"},
        {"vmess without alterId", node + "vmess, server: s, port: 1, uuid: u, cipher: auto}\n", "key 'alterId' missing"},
        {"vmess with bad cipher", node + "vmess, server: s, port: 1, uuid: u, alterId: 0, cipher: rot13}\n", "security"},
        {"vless with another flow", node + "vless, server: s, port: 1, uuid: u, flow: xtls-rprx-direct}\n", "flow"},
        {"vless with empty reality-opts", node + "vless, server: s, port: 1, uuid: u, reality-opts: {}}\n",
         "public-key"},
        {"select without members", "proxy-groups:\n  - {name: g, type: select, proxies: []}\n",
         "`use` or `proxies` missing"},
        {"select with unknown member", "proxy-groups:\n  - {name: g, type: select, proxies: [ghost]}\n",
         "'ghost' not found"},
        {"duplicate names", node + "trojan, server: s, port: 1, password: p}\n  - {name: n, type: trojan, "
                                   "server: s, port: 1, password: p}\n", "duplicate"},
        {"rule to a missing group", "rules:\n  - MATCH,proxy\n", "rules[0] [MATCH,proxy] error: proxy [proxy] not found"},
        {"GEOIP without geo data", "rules:\n  - GEOIP,CN,DIRECT\n  - MATCH,DIRECT\n", "rules[0] [GEOIP,CN,DIRECT] error: "},
        {"geosite policy without geo data", "dns:\n  nameserver-policy:\n    'geosite:cn': [1.1.1.1]\n", "GeoSite"},
        {"broken YAML", "mode: [rule\n", "yaml: line"},
    };
    // Each case must give 400, and the actual message is printed when the substring is absent.
    for (const Case &c : cases) {
        RawResponse response = put({{"payload", c.yaml}});
        EXPECT_EQ(response.status, 400) << c.what;
        EXPECT_NE(message(response).find(c.message), std::string::npos) << c.what << ": " << message(response);
    }
    // Nothing of the refused files was applied.
    EXPECT_EQ(getJson("/proxies/proxy")["now"], "node A");
    // After every refusal the group still selects node A and mode is still rule. A refused file
    // therefore leaves the running config untouched.
    EXPECT_EQ(getJson("/configs")["mode"], "rule");
}

TEST_F(ConfigsTest, AcceptsWhatTheCoreTolerates)
{
    const std::string node = "proxies:\n  - {name: n, type: ";
    // Each payload must load with 204, and the body is printed on failure. Enum values match in
    // any case. A quoted port is accepted on a proxy although the same on mixed-port is refused
    // above. GEOIP LAN loads without geo data.
    const std::pair<const char *, std::string> cases[] = {
        {"unknown keys", "no-such-key: 1\nexperimental-thing: {a: b}\n"},
        {"enum case", "mode: Global\nlog-level: WARNING\n"},
        {"text port on a proxy", node + "trojan, server: s, port: \"443\", password: p}\n"},
        {"reality turned off by null", node + "vless, server: s, port: 1, uuid: not-a-uuid, reality-opts: {public-key: null}}\n"},
        {"long vision flow", node + "vless, server: s, port: 1, uuid: u, flow: xtls-rprx-vision-udp443}\n"},
        {"vmess cipher in capitals", node + "vmess, server: s, port: 1, uuid: u, alterId: 0, cipher: AUTO}\n"},
        {"sniffer ports mixed", "sniffer: {enable: true, sniff: {http: {ports: [80, \"8080-8880\"]}}}\n"},
        {"geo rules for private ranges", "rules:\n  - GEOIP,LAN,DIRECT\n  - MATCH,DIRECT\n"},
        {"comments only", "# nothing here\n"},
    };
    for (const auto &[what, yaml] : cases) {
        RawResponse response = put({{"payload", yaml}});
        EXPECT_EQ(response.status, 204) << what << ": " << response.body.toStdString();
    }
}

TEST_F(ConfigsTest, LoadsTheClientFilesWhenGeoDataIsThere)
{
    // Both client fixtures are copied into the home. The assert stops the test if the fixture is
    // empty, because the loads below would then prove nothing.
    core.writeFile("init_proxy.yaml", core.fixture("init_proxy.yaml"));
    core.writeFile("proxy.yaml", core.fixture("proxy.yaml"));
    ASSERT_FALSE(core.fixture("proxy.yaml").isEmpty());

    // Without geo data the GEOIP rule (geodata-mode) and the geosite policies cannot load.
    EXPECT_EQ(put({{"path", core.path("proxy.yaml").toStdString()}}).status, 400);
    core.writeFile("GeoIP.dat", "");  // names are matched case-insensitively
    // With GeoIP.dat present the load still fails, but now the message names GeoSite. This shows
    // the GEOIP rule passed and only the geosite policies remain.
    RawResponse noGeoSite = put({{"path", core.path("proxy.yaml").toStdString()}});
    EXPECT_EQ(noGeoSite.status, 400);
    EXPECT_NE(message(noGeoSite).find("GeoSite"), std::string::npos) << message(noGeoSite);
    core.addGeoData();

    // After addGeoData the same file loads.
    EXPECT_EQ(put({{"path", core.path("proxy.yaml").toStdString()}}).status, 204);
    json group = getJson("/proxies/proxy");
    // Group members are listed in the order the file gives them.
    EXPECT_EQ(group["all"], json({"香港 01", "日本 02", "美国 03", "新加坡 04"}));
    // The proxy name goes percent-encoded in the path and is decoded before lookup; the node's
    // type is reported as Vless.
    EXPECT_EQ(getJson("/proxies/%E7%BE%8E%E5%9B%BD%2003")["type"], "Vless");

    // Loading init_proxy.yaml replaces everything: the proxy group is gone and log-level comes
    // from that file.
    EXPECT_EQ(put({{"path", core.path("init_proxy.yaml").toStdString()}}).status, 204);
    EXPECT_FALSE(getJson("/proxies")["proxies"].contains("proxy"));
    EXPECT_EQ(getJson("/configs")["log-level"], "debug");
}

TEST_F(ConfigsTest, PathRules)
{
    // Fixtures: a file in a temporary directory outside home, plus an empty file, a valid file and
    // a directory named sub.yaml inside home.
    QTemporaryDir outside;
    QFile(outside.filePath("x.yaml")).open(QIODevice::WriteOnly);
    core.writeFile("empty.yaml", "");
    core.writeFile("ok.yaml", kBody);
    QDir(core.home()).mkdir("sub.yaml");
    const std::string home = core.home().toStdString();
    // The path climbs out of home into a sibling whose name is home's name plus "x", for example
    // /tmp/h/../hx/a.yaml for home /tmp/h. Its text starts with the home path, so expecting "not
    // subpath" shows that such a prefix is not accepted.
    const std::string escaping = home + "/../" + QDir(core.home()).dirName().toStdString() + "x/a.yaml";

    struct Case
    {
        const char *what;
        QByteArray body;
        int status;
        std::string message;
    };
    // A relative path is refused before the file is looked at. The outside-home message carries a
    // blank before its newline and lists home as the only allowed path. A payload is used even
    // beside a relative path, which is then ignored.
    const Case cases[] = {
        {"relative path", R"({"path":"ok.yaml"})", 400, "path is not a absolute path"},
        {"outside home", QByteArray::fromStdString(json{{"path", outside.filePath("x.yaml").toStdString()}}.dump()),
         400, "path is not subpath of home directory or SAFE_PATHS: " + outside.filePath("x.yaml").toStdString() +
                  " \n allowed paths: [" + home + "]"},
        {"dot-dot out of home", QByteArray::fromStdString(json{{"path", escaping}}.dump()), 400, "not subpath"},
        {"missing file", QByteArray::fromStdString(json{{"path", home + "/none.yaml"}}.dump()), 400,
         "stat " + home + "/none.yaml: no such file or directory"},
        {"empty file", QByteArray::fromStdString(json{{"path", home + "/empty.yaml"}}.dump()), 400,
         "configuration file " + home + "/empty.yaml is empty"},
        {"directory", QByteArray::fromStdString(json{{"path", home + "/sub.yaml"}}.dump()), 400, "is a directory"},
        {"bad JSON", "{path:", 400, "Body invalid"},
        {"empty body", "", 400, "Body invalid"},
        {"path of the wrong type", R"({"path":5})", 400, "Body invalid"},
        {"inside home", QByteArray::fromStdString(json{{"path", home + "/ok.yaml"}}.dump()), 204, ""},
        {"empty object reloads the start-up file", "{}", 204, ""},
        {"payload wins over a bad path", R"({"path":"relative","payload":"mode: direct"})", 204, ""},
    };
    for (const Case &c : cases) {
        RawResponse response = putRaw(c.body);
        EXPECT_EQ(response.status, c.status) << c.what;
        // A success must have an empty body; a failure must carry the expected text in its
        // message.
        if (c.message.empty())
            EXPECT_TRUE(response.body.isEmpty()) << c.what << ": " << response.body.toStdString();
        else
            EXPECT_NE(message(response).find(c.message), std::string::npos) << c.what << ": " << message(response);
    }
}

// This is a plain test without the fixture, because each process needs its environment set before
// it starts.
TEST(ConfigsSafePaths, EnvironmentWidensOrSkipsTheCheck)
{
    QTemporaryDir extra;
    QFile file(extra.filePath("x.yaml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mode: global\n");
    file.close();
    QTemporaryDir elsewhere;
    QFile other(elsewhere.filePath("y.yaml"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("mode: direct\n");
    other.close();
    json inExtra{{"path", extra.filePath("x.yaml").toStdString()}};
    json inElsewhere{{"path", elsewhere.filePath("y.yaml").toStdString()}};

    StandinProcess widened;
    // SAFE_PATHS is split on ':'. The error lists home first, then each entry in order, separated
    // by blanks, including a directory that does not exist.
    widened.setEnv("SAFE_PATHS", "/nonexistent:" + extra.path());
    widened.writeFile("config.yaml", widened.header());
    ASSERT_TRUE(widened.start("config.yaml"));
    EXPECT_EQ(authed(widened.apiPort(), widened.secret(), "PUT", "/configs", QByteArray::fromStdString(inExtra.dump())).status, 204);
    RawResponse refused = authed(widened.apiPort(), widened.secret(), "PUT", "/configs", QByteArray::fromStdString(inElsewhere.dump()));
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.body.contains("allowed paths: [" + widened.home().toUtf8() + " /nonexistent " +
                                      extra.path().toUtf8() + "]")) << refused.body.toStdString();

    StandinProcess skipping;
    // With SKIP_SAFE_PATH_CHECK set to "true", a file outside home loads.
    skipping.setEnv("SKIP_SAFE_PATH_CHECK", "true");
    skipping.writeFile("config.yaml", skipping.header());
    ASSERT_TRUE(skipping.start("config.yaml"));
    EXPECT_EQ(authed(skipping.apiPort(), skipping.secret(), "PUT", "/configs", QByteArray::fromStdString(inElsewhere.dump())).status, 204);
}

TEST_F(ConfigsTest, PortsNeedForceAndSecretStaysForTheProcess)
{
    const int newPort = freePort();
    // The file changes mixed-port, controller address, secret and mode all at once.
    core.writeFile("next.yaml", "mixed-port: " + QByteArray::number(newPort) +
                                    "\nexternal-controller: 127.0.0.1:1\nsecret: other\nmode: global\n");
    json body{{"path", core.path("next.yaml").toStdString()}};

    // Without force, mode applies but mixed-port keeps the start-up value. The file's secret gets
    // 401, so the start-up secret stays in force.
    EXPECT_EQ(put(body).status, 204);
    json general = getJson("/configs");
    EXPECT_EQ(general["mixed-port"], core.mixedPort());
    EXPECT_EQ(general["mode"], "global");
    EXPECT_EQ(authed(core.apiPort(), "other", "GET", "/version").status, 401);

    EXPECT_EQ(put(body, "?force=1").status, 204);  // only the exact text "true" forces
    EXPECT_EQ(getJson("/configs")["mixed-port"], core.mixedPort());
    // With force=true the new port is bound. The controller still answers on its start-up port
    // with the start-up secret, so the file's external-controller and secret never take effect.
    EXPECT_EQ(put(body, "?force=true").status, 204);
    EXPECT_EQ(getJson("/configs")["mixed-port"], newPort);
    EXPECT_EQ(authed(core.apiPort(), core.secret(), "GET", "/version").status, 200);
}

TEST_F(ConfigsTest, GetConfigsReportsBoundPortsInTheCoreOrder)
{
    json general = getJson("/configs");
    RawResponse raw = authed(core.apiPort(), core.secret(), "GET", "/configs");
    // The raw body is checked because parsing loses key order. The four listener ports come first,
    // in this order, and are 0 in this config.
    EXPECT_TRUE(raw.body.startsWith("{\"port\":0,\"socks-port\":0,\"redir-port\":0,\"tproxy-port\":0,\"mixed-port\":"));
    EXPECT_TRUE(raw.body.endsWith("}\n"));
    EXPECT_EQ(general["mixed-port"], core.mixedPort());

    // A TUN the core cannot start shows as off; a port it cannot bind shows as 0.
    QTcpServer blocker;
    // blocker keeps a local port busy so the core cannot bind mixed-port to it. force=true makes
    // the port change apply at all.
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(put({{"payload", "mixed-port: " + std::to_string(blocker.serverPort()) + "\ntun: {enable: true}\n"}},
                  "?force=true").status, 204);
    general = getJson("/configs");
    EXPECT_EQ(general["tun"]["enable"], false);
    EXPECT_EQ(general["mixed-port"], 0);
}

TEST_F(ConfigsTest, PatchAppliesAllOrNothing)
{
    auto patch = [&](const QByteArray &body) { return authed(core.apiPort(), core.secret(), "PATCH", "/configs", body); };
    // A mode in capitals is accepted and reported in lower case.
    EXPECT_EQ(patch(R"({"mode":"GLOBAL"})").status, 204);
    EXPECT_EQ(getJson("/configs")["mode"], "global");

    // Each refused body pairs a valid mode with one bad field. A mode still "global" afterwards
    // shows that no part was applied. A JSON array and an empty body also give "Body invalid".
    const QByteArray refused[] = {R"({"mode":"direct","log-level":"warn"})", R"({"mode":"direct","mixed-port":"1"})",
                                  R"({"mode":"direct","allow-lan":"yes"})", R"({"mode":"sideways"})", "[]", ""};
    for (const QByteArray &body : refused) {
        RawResponse response = patch(body);
        EXPECT_EQ(response.status, 400) << body.toStdString();
        EXPECT_EQ(message(response), "Body invalid") << body.toStdString();
    }
    EXPECT_EQ(getJson("/configs")["mode"], "global");

    EXPECT_EQ(patch(R"({"Log-Level":"Warning","unknown":1})").status, 204);  // keys match in any case
    EXPECT_EQ(getJson("/configs")["log-level"], "warning");
    EXPECT_EQ(patch("null").status, 0);  // the core drops the connection without an answer
    // The controller keeps serving after dropping that connection.
    EXPECT_EQ(authed(core.apiPort(), core.secret(), "GET", "/version").status, 200);
}

}  // namespace
