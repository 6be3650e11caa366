// /proxies: the listing, the order of PUT checks, name decoding and remembered selections.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>

#include "standin_core_http.h"
#include "standin_core_process.h"

using nlohmann::json;

namespace {

// Node names cover plain, non-ASCII and '/' plus '+' cases, and two group names need
// percent-encoding; proxy lists node A first, so node A is its selection at start.
const QByteArray kBody = R"(proxies:
  - {name: node A, type: trojan, server: a.example, port: 443, password: pw, udp: true}
  - {name: "节点 B", type: ss, server: b.example, port: 8388, cipher: aes-128-gcm, password: pw}
  - {name: "a/b+c", type: vmess, server: c.example, port: 1, uuid: u, alterId: 0, cipher: auto}
proxy-groups:
  - {name: proxy, type: select, proxies: [node A, "节点 B", "a/b+c"]}
  - {name: "自动 组", type: url-test, proxies: [node A, "节点 B"]}
  - {name: "分流/组", type: select, proxies: [proxy, DIRECT]}
rules:
  - MATCH,proxy
)";

class ProxiesTest : public ::testing::Test
{
protected:
    // extra goes between the header and the body, for example a profile line; a failed ASSERT here
    // only leaves this helper, so the calling test keeps running.
    void start(const QByteArray &extra = {})
    {
        core.writeFile("config.yaml", core.header() + extra + kBody);
        ASSERT_TRUE(core.start("config.yaml")) << core.output().toStdString();
    }
    // Every request carries core.secret() and goes to the core's API port.
    RawResponse call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return authed(core.apiPort(), core.secret(), method, path, body);
    }
    // The body is parsed whatever the status; a body that is not JSON makes json::parse throw.
    json get(const QByteArray &path) { return json::parse(call("GET", path).body.toStdString()); }
    StandinProcess core;
};

TEST_F(ProxiesTest, ListingIsSortedAndHasTheBuiltins)
{
    start();
    RawResponse raw = call("GET", "/proxies");
    ASSERT_EQ(raw.status, 200);
    json proxies = json::parse(raw.body.toStdString())["proxies"];
    std::vector<std::string> names;
    for (auto it = proxies.begin(); it != proxies.end(); ++it)
        names.push_back(it.key());
    for (const char *builtin : {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE", "GLOBAL"})
        EXPECT_TRUE(proxies.contains(builtin)) << builtin;
    // The wire order is by name, whatever the file order.
    size_t global = raw.body.indexOf("\"GLOBAL\""), direct = raw.body.indexOf("\"DIRECT\""),
           nodeA = raw.body.indexOf("\"node A\"");
    // Byte offsets in the raw body are compared because nlohmann::json keeps object keys sorted,
    // so the parsed object cannot show the wire order.
    EXPECT_LT(direct, global);
    EXPECT_LT(global, nodeA);

    // GLOBAL lists DIRECT and REJECT, then the nodes and groups in file order.
    EXPECT_EQ(proxies["GLOBAL"]["all"],
              json({"DIRECT", "REJECT", "node A", "节点 B", "a/b+c", "proxy", "自动 组", "分流/组"}));
    EXPECT_EQ(proxies["GLOBAL"]["now"], "DIRECT");
    EXPECT_EQ(proxies["proxy"]["type"], "Selector");
    EXPECT_EQ(proxies["proxy"]["now"], "node A");
    EXPECT_EQ(proxies["自动 组"]["type"], "URLTest");
    EXPECT_EQ(proxies["node A"]["type"], "Trojan");
    EXPECT_TRUE(proxies["node A"]["history"].is_array());
    EXPECT_TRUE(proxies["node A"]["id"].is_string());
    // An unknown name gets 404 with this exact body, trailing newline included.
    EXPECT_EQ(call("GET", "/proxies/nothing").body, "{\"message\":\"Resource not found\"}\n");
}

TEST_F(ProxiesTest, SelectChecksRunInTheCoreOrder)
{
    start();
    struct Case
    {
        const char *what;
        QByteArray path;
        QByteArray body;
        int status;
        QByteArray reply;
    };
    // The cases fix the order of checks: the group lookup before body parsing, the body before the
    // Selector type check, and that check before membership.
    const Case cases[] = {
        {"unknown group wins over a bad body", "/proxies/ghost", "{bad", 404, "{\"message\":\"Resource not found\"}\n"},
        {"names are case-sensitive", "/proxies/Proxy", R"({"name":"node A"})", 404, "{\"message\":\"Resource not found\"}\n"},
        {"bad body on a known group", "/proxies/proxy", "{bad", 400, "{\"message\":\"Body invalid\"}\n"},
        {"member of the wrong type", "/proxies/proxy", R"({"name":5})", 400, "{\"message\":\"Body invalid\"}\n"},
        {"a node is not a selector", "/proxies/node%20A", R"({"name":"x"})", 400, "{\"message\":\"Must be a Selector\"}\n"},
        {"DIRECT is not a selector", "/proxies/DIRECT", R"({"name":"x"})", 400, "{\"message\":\"Must be a Selector\"}\n"},
        {"member not in the group", "/proxies/proxy", R"({"name":"DIRECT"})", 400,
         "{\"message\":\"Selector update error: proxy not exist\"}\n"},
        {"percent-encoded UTF-8 member", "/proxies/proxy", R"({"name":"节点 B"})", 204, ""},
        {"url-test can be pinned", "/proxies/%E8%87%AA%E5%8A%A8%20%E7%BB%84", R"({"name":"节点 B"})", 204, ""},
        {"%2F in a group name", "/proxies/%E5%88%86%E6%B5%81%2F%E7%BB%84", R"({"name":"DIRECT"})", 204, ""},
        {"GLOBAL is a selector, field names ignore case", "/proxies/GLOBAL", R"({"Name":"a/b+c"})", 204, ""},
    };
    // All cases run in order against one core, so the successful ones change the selections that
    // are read back after the loop.
    for (const Case &c : cases) {
        RawResponse response = call("PUT", c.path, c.body);
        EXPECT_EQ(response.status, c.status) << c.what;
        EXPECT_EQ(response.body, c.reply) << c.what;
    }
    EXPECT_EQ(get("/proxies/proxy")["now"], "节点 B");
    // The url-test group reports a pinned member under "fixed" rather than "now".
    EXPECT_EQ(get("/proxies/%E8%87%AA%E5%8A%A8%20%E7%BB%84")["fixed"], "节点 B");
    EXPECT_EQ(get("/proxies/%E5%88%86%E6%B5%81%2F%E7%BB%84")["now"], "DIRECT");
    EXPECT_EQ(get("/proxies/GLOBAL")["now"], "a/b+c");
    EXPECT_EQ(get("/proxies/a%2Fb+c")["name"], "a/b+c");  // '+' stays '+'
}

TEST_F(ProxiesTest, SelectionsSurviveAReloadOnlyWhenStored)
{
    // With store-selected off, a selection made before a reload is lost.
    start("profile: {store-selected: false}\n");
    ASSERT_EQ(call("PUT", "/proxies/proxy", R"({"name":"节点 B"})").status, 204);
    // A body of {} is answered with 204, and afterwards the group shows its first member again.
    ASSERT_EQ(call("PUT", "/configs", "{}").status, 204);
    EXPECT_EQ(get("/proxies/proxy")["now"], "node A");

    core.writeFile("stored.yaml", "profile: {store-selected: true}\n" + kBody);
    // Building the body with dump escapes the path as JSON: {"path": "<home>/stored.yaml"}.
    const QByteArray reload = QByteArray::fromStdString(json{{"path", core.path("stored.yaml").toStdString()}}.dump());
    ASSERT_EQ(call("PUT", "/configs", reload).status, 204);
    ASSERT_EQ(call("PUT", "/proxies/proxy", R"({"name":"a/b+c"})").status, 204);
    // Reloading the same file a second time shows that the stored a/b+c selection is applied
    // again.
    ASSERT_EQ(call("PUT", "/configs", reload).status, 204);
    EXPECT_EQ(get("/proxies/proxy")["now"], "a/b+c");
    // cache.db appears in the home directory that was passed to the core with -d.
    EXPECT_TRUE(QFile::exists(core.path("cache.db")));
}

}  // namespace
