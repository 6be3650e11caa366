// The core configuration files: key order, value types and the node mapping, checked by parsing
// the YAML back, plus golden files for the exact text.

#include "app/engine/configbuilder.h"
#include "app/engine/configtoyaml.h"
#include "app/engine/yamlscalar.h"
#include "support/corefixtures.h"
#include "support/testpaths.h"
#include "support/yamltyped.h"

#include <QFile>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

using namespace vorta;
using json = nlohmann::ordered_json;

namespace {

// Turns a parsed YAML node into JSON with scalar types restored by test::typedYaml, so a rendered
// file can be compared with the JSON the config produces.
json typed(const YAML::Node &node)
{
    return test::typedYaml(node);
}

// Renders the config with ConfigToYaml and parses the text back. Most checks in this file rest on
// this round trip.
json parsedBack(const ClashConfig &config)
{
    return typed(YAML::Load(ConfigToYaml::toYaml(config).toStdString()));
}

// Keys in document order. ordered_json keeps insertion order, so this reports the order in which
// the YAML listed them.
std::vector<std::string> keysOf(const json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Linear search by name that returns the first match, or nullptr when no entry has that name;
// callers assert against nullptr before use.
const json *proxyNamed(const json &document, const std::string &name)
{
    for (const auto &entry : document["proxies"])
        if (entry["name"] == name)
            return &entry;
    return nullptr;
}

// Uses EXPECT, not ASSERT, so an unreadable golden file fails the test and is then compared as
// empty text.
QString readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(ConfigYaml, BothFilesKeepTheirKeyOrderAndValueTypes)
{
    const auto settings = test::fixedSettings();
    const ClashConfig init = ConfigBuilder::initConfig(settings);
    const ClashConfig node = ConfigBuilder::proxyConfig(test::mixedNodes(), settings).config;

    // The whole document comes back with the same keys, order, types and values.
    EXPECT_EQ(parsedBack(init), init.toJson());
    EXPECT_EQ(parsedBack(node), node.toJson());

    // Both files open with these shared keys. The node file adds profile and sniffer before dns,
    // and proxy-groups after proxies.
    const std::vector<std::string> common{"log-level", "allow-lan", "bind-address", "mode", "mixed-port",
                                          "external-controller", "secret", "external-controller-cors",
                                          "unified-delay", "geodata-mode",
                                          "tcp-concurrent", "find-process-mode", "global-client-fingerprint"};
    std::vector<std::string> initKeys = common;
    initKeys.insert(initKeys.end(), {"dns", "tun", "proxies", "rules"});
    std::vector<std::string> nodeKeys = common;
    nodeKeys.insert(nodeKeys.end(), {"profile", "sniffer", "dns", "tun", "proxies", "proxy-groups", "rules"});
    EXPECT_EQ(keysOf(parsedBack(init)), initKeys);
    EXPECT_EQ(keysOf(parsedBack(node)), nodeKeys);

    const json doc = parsedBack(node);
    // These values come from test::fixedSettings. The same ports and secret are used by the golden
    // files below.
    EXPECT_EQ(doc["allow-lan"], false);
    EXPECT_EQ(doc["bind-address"], "127.0.0.1");
    EXPECT_EQ(doc["mixed-port"], 9788);
    EXPECT_EQ(doc["external-controller"], "127.0.0.1:9799");
    EXPECT_EQ(doc["secret"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(doc["dns"]["listen"], "127.0.0.1:1035");
    EXPECT_EQ(keysOf(doc["dns"]), (std::vector<std::string>{"enable", "listen", "ipv6", "enhanced-mode", "nameserver",
                                                            "proxy-server-nameserver", "nameserver-policy"}));
    EXPECT_EQ(keysOf(doc["dns"]["nameserver-policy"]),
              (std::vector<std::string>{"geosite:cn,private", "geosite:geolocation-!cn"}));
    EXPECT_EQ(keysOf(doc["tun"]), (std::vector<std::string>{"enable", "stack", "auto-route", "auto-redirect",
                                                            "auto-detect-interface", "dns-hijack"}));
    // The HTTP sniffer mixes an integer port with a text range.
    EXPECT_EQ(doc["sniffer"]["sniff"]["HTTP"]["ports"], json::parse(R"([80, "8080-8880"])"));
    EXPECT_EQ(keysOf(doc["sniffer"]["sniff"]), (std::vector<std::string>{"HTTP", "TLS", "QUIC"}));
    EXPECT_EQ(doc["profile"], json::parse(R"({"store-selected": true, "store-fake-ip": true})"));
    EXPECT_EQ(doc["rules"], json::parse(R"(["GEOIP,CN,DIRECT", "MATCH,proxy"])"));
    EXPECT_EQ(parsedBack(init)["rules"], json::parse(R"(["GEOIP,CN,DIRECT", "MATCH,DIRECT"])"));
    // Never "debug" (the core then serves its profiler), and the controller closed to web pages.
    for (const json &file : {parsedBack(init), doc}) {
        EXPECT_EQ(file["log-level"], "info");
        EXPECT_EQ(file["external-controller-cors"], json::parse(R"({"allow-origins": [], "allow-private-network": false})"));
    }
}

TEST(ConfigYaml, NodesMapToEntriesOfTheirKind)
{
    // Built from test::mixedNodes, which holds each node kind plus the entries the builder leaves
    // out.
    const json doc = parsedBack(ConfigBuilder::proxyConfig(test::mixedNodes(), test::fixedSettings()).config);

    struct Case {
        const char *name;
        std::vector<std::string> keys;
        const char *expected;  // values that must match exactly
    };
    // Each case gives the exact keys in order and a subset of values that must match. "Vless 06"
    // has no servername or client-fingerprint, and its public key is null. "Vmess 07" lacks cipher
    // and alterId and so gets "auto" and 0. "123", "yes" and "null" must come back as text, not a
    // number, a flag or null.
    const std::vector<Case> cases{
        {"香港 01", {"name", "type", "server", "port", "password", "udp", "sni"},
         R"({"type": "trojan", "port": 443, "udp": true, "sni": "hk1.example.net"})"},
        {"Japan 02", {"name", "type", "server", "port", "password", "udp"}, R"({"udp": false})"},
        {"SS 03", {"name", "type", "server", "port", "password", "cipher", "udp"},
         R"({"type": "ss", "cipher": "aes-256-gcm", "password": "pw-SS 03"})"},
        {"Vless 05",
         {"name", "type", "server", "port", "udp", "uuid", "flow", "tls", "servername", "network", "reality-opts",
          "client-fingerprint"},
         R"({"type": "vless", "flow": "xtls-rprx-vision", "tls": true, "network": "tcp",
             "servername": "www.example.com",
             "reality-opts": {"public-key": "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE"},
             "client-fingerprint": "chrome"})"},
        {"Vless 06", {"name", "type", "server", "port", "udp", "uuid", "flow", "tls", "network", "reality-opts"},
         R"({"reality-opts": {"public-key": null}})"},
        // The core requires both cipher and alterId; a node without them gets the core's defaults.
        {"Vmess 07", {"name", "type", "server", "port", "uuid", "udp", "alterId", "cipher", "network"},
         R"({"type": "vmess", "alterId": 0, "cipher": "auto", "network": "tcp"})"},
        {"Vmess 08", {"name", "type", "server", "port", "uuid", "udp", "alterId", "cipher", "network"},
         R"({"alterId": 64, "cipher": "aes-128-gcm"})"},
        {"123", {"name", "type", "server", "port", "password", "udp"}, R"({"name": "123", "port": 0})"},
        {"yes", {"name", "type", "server", "port", "password", "udp"}, R"({"name": "yes"})"},
        {"null", {"name", "type", "server", "port", "password", "udp"}, R"({"name": "null"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const json *entry = proxyNamed(doc, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(keysOf(*entry), c.keys);
        const json expected = json::parse(c.expected);
        for (const auto &[key, value] : expected.items())
            EXPECT_EQ((*entry)[key], value) << key;
    }

    // Left out: an unknown type, a shadowsocks node without cipher, a second node of the same name.
    std::vector<std::string> names;
    // Proxies keep the order of the node list with the left-out entries removed.
    for (const auto &entry : doc["proxies"])
        names.push_back(entry["name"].get<std::string>());
    const std::vector<std::string> expected{"香港 01", "Japan 02", "SS 03",   "Vless 05", "Vless 06",
                                            "Vmess 07", "Vmess 08", "123",    "yes",      "null"};
    EXPECT_EQ(names, expected);
    const json &group = doc["proxy-groups"][0];
    EXPECT_EQ(keysOf(group), (std::vector<std::string>{"name", "type", "proxies"}));
    EXPECT_EQ(group["name"], "proxy");
    EXPECT_EQ(group["type"], "select");
    // The select group lists exactly the kept proxies, in the same order.
    EXPECT_EQ(group["proxies"], json(expected));
}

TEST(ConfigYaml, LeftOutNodesAreReported)
{
    const BuiltConfig built = ConfigBuilder::proxyConfig(test::mixedNodes(), test::fixedSettings());
    // The report holds two messages, "SS without cipher" first and then the second "Japan 02".
    // Each message starts with the node's name followed by ": ".
    ASSERT_EQ(built.skipped.size(), 2);
    EXPECT_TRUE(built.skipped[0].startsWith(QStringLiteral("SS without cipher: ")));
    EXPECT_TRUE(built.skipped[1].startsWith(QStringLiteral("Japan 02: ")));
}

TEST(ConfigYaml, EmptyNodeListStillGivesAGroupTheCoreAccepts)
{
    const json doc = parsedBack(ConfigBuilder::proxyConfig({}, test::fixedSettings()).config);
    EXPECT_EQ(doc["proxies"], json::array());
    // A select group without members makes the core refuse the whole file.
    EXPECT_EQ(doc["proxy-groups"][0]["proxies"], json::parse(R"(["DIRECT"])"));
    // The final rule still sends everything to the group, which then holds DIRECT alone.
    EXPECT_EQ(doc["rules"].back(), "MATCH,proxy");
}

TEST(ConfigYaml, ModesAndRouteMode)
{
    struct Case {
        const char *proxyMode;
        const char *routeMode;
        const char *initMode;
        const char *nodeMode;
        bool nodeTun;
    };
    // In every case the mode follows proxyMode in both files. The init file keeps tun and DNS off;
    // only the node file turns tun on, and only for routeMode "tun".
    const Case cases[] = {
        {"global", "sys", "global", "global", false},
        {"rule", "tun", "rule", "rule", true},
        {"global", "tun", "global", "global", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.proxyMode) + "/" + c.routeMode);
        CoreFileSettings settings = test::fixedSettings();
        settings.proxyMode = QString::fromLatin1(c.proxyMode);
        settings.routeMode = QString::fromLatin1(c.routeMode);
        const json init = parsedBack(ConfigBuilder::initConfig(settings));
        const json node = parsedBack(ConfigBuilder::proxyConfig(test::mixedNodes(), settings).config);
        EXPECT_EQ(init["mode"], c.initMode);
        EXPECT_EQ(node["mode"], c.nodeMode);
        EXPECT_EQ(init["tun"]["enable"], false);
        EXPECT_EQ(node["tun"]["enable"], c.nodeTun);
        EXPECT_EQ(init["dns"]["enable"], false);
        EXPECT_EQ(node["dns"]["enable"], true);
    }
}

TEST(ConfigYaml, MovedPortsReachBothFilesButNodeDnsStaysPut)
{
    CoreFileSettings settings = test::fixedSettings();
    // Values as after updatePorts, so the builder output can be checked without the service.
    settings.mixedPort = 9790;
    settings.apiPort = 9800;
    settings.dnsListen = QStringLiteral(":1036");
    const json init = parsedBack(ConfigBuilder::initConfig(settings));
    const json node = parsedBack(ConfigBuilder::proxyConfig({}, settings).config);
    EXPECT_EQ(init["dns"]["listen"], "127.0.0.1:1036");
    // The node file's DNS listener stays on 1035 whatever dnsListen holds; only the init file
    // takes the moved value.
    EXPECT_EQ(node["dns"]["listen"], "127.0.0.1:1035");
    for (const json *doc : {&init, &node}) {
        EXPECT_EQ((*doc)["mixed-port"], 9790);
        EXPECT_EQ((*doc)["external-controller"], "127.0.0.1:9800");
    }
}

// The mixed port is a proxy without a login and the DNS listener a resolver: other machines reach
// them only when the user opens them to the local network.
TEST(ConfigYaml, BothFilesListenOnLoopbackUnlessTheLanIsAllowed)
{
    struct Case {
        bool allowLan;
        const char *bindAddress;
        const char *initDns;
        const char *nodeDns;
    };
    const Case cases[] = {
        {false, "127.0.0.1", "127.0.0.1:1036", "127.0.0.1:1035"},
        {true, "*", ":1036", ":1035"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.allowLan ? "LAN allowed" : "default");
        CoreFileSettings settings = test::fixedSettings();
        settings.dnsListen = QStringLiteral(":1036");  // as after a port move
        settings.allowLan = c.allowLan;
        const json init = parsedBack(ConfigBuilder::initConfig(settings));
        const json node = parsedBack(ConfigBuilder::proxyConfig(test::mixedNodes(), settings).config);
        for (const json *doc : {&init, &node}) {
            EXPECT_EQ((*doc)["allow-lan"], c.allowLan);
            EXPECT_EQ((*doc)["bind-address"], c.bindAddress);
        }
        EXPECT_EQ(init["dns"]["listen"], c.initDns);
        EXPECT_EQ(node["dns"]["listen"], c.nodeDns);
    }
}

TEST(ConfigYaml, TextsThatLookLikeOtherTypesStayTexts)
{
    // Unquoted, each of these would be read as something other than text: a number, a flag, null,
    // a timestamp, an alias, anchor or tag, a flow collection, a block indicator, a comment or a
    // mapping. render must quote every one so it parses back as the same string.
    const std::vector<std::string> texts{"*",    ":1035", "8080-8880", "127.0.0.1:9799", "123",  "-1",   "0x1F",
                                         "1e3",  ".inf",  "true",      "False",          "yes",  "off",  "~",
                                         "null", "",      "a: b",      "a #b",           " pad", "x:",   "2024-01-01",
                                         "@x",   "'q'",   "\"dq\"",    "line\nbreak",    "香港", "[x]",  "{y}",
                                         "!tag", "&a",    "%p",        "|",              ">",    "- item"};
    json document = json::object();
    json list = json::array();
    for (const auto &text : texts) {
        // Each text is used both as a key and as a value, so quoting must cover keys as well.
        document[text] = text;  // as a key and as a value
        list.push_back(text);
    }
    document["list"] = list;
    EXPECT_EQ(typed(YAML::Load(ConfigToYaml::render(document))), document);
}

// Node texts come from the network: whatever they hold, each stays one value of its own key, for
// yaml-cpp and for a reader that breaks lines at the Unicode separators.
TEST(ConfigYaml, NodeTextsCannotAddKeysOrChangeValues)
{
    // The injection text uses U+2028 where a line break would go. A reader that breaks lines there
    // would see an indented "skip-cert-verify: true" under the node.
    const QChar lineSeparator(0x2028);
    const QString injection = QStringLiteral("HK 01") + lineSeparator + QStringLiteral("    skip-cert-verify:") +
                              lineSeparator + QStringLiteral("      true");
    // The texts also cover other awkward input: CR LF and tab, U+0085, U+2029, a byte order mark,
    // the document markers "---" and "...", a directive, emoji, and texts of 300 characters.
    const QStringList awkward{
        injection,
        QStringLiteral("HK 01\nskip-cert-verify: true\nrules: []"),
        QStringLiteral("say \"hi\" it's"),
        QStringLiteral("a: b: c"),
        QStringLiteral("trailing:"),
        QStringLiteral("# comment"),
        QStringLiteral("name #tag"),
        QStringLiteral("- dash"),
        QStringLiteral("*alias"),
        QStringLiteral("&anchor"),
        QStringLiteral("!tag"),
        QStringLiteral("{a: 1}"),
        QStringLiteral("[1, 2]"),
        QStringLiteral("line\r\nbreak\ttab"),
        QStringLiteral("next") + QChar(0x0085) + QStringLiteral("line: x"),
        QStringLiteral("para") + QChar(0x2029) + QStringLiteral("graph: y"),
        QStringLiteral("bom") + QChar(0xfeff),
        QStringLiteral("\\back\\slash\\"),
        QStringLiteral("🚀 香港 01 🇭🇰"),
        QStringLiteral(" padded "),
        QStringLiteral("---"),
        QStringLiteral("..."),
        QStringLiteral("%TAG"),
        QStringLiteral("@at"),
        QStringLiteral("|"),
        QString(300, QLatin1Char('x')),
        QString(300, QChar(0x2028)),
    };
    QList<NodeMode> nodes;
    for (const QString &text : awkward) {
        // Names stay apart: the builder keeps only the first of two alike.
        NodeMode trojan = test::node(QStringLiteral("trojan"), text + QStringLiteral(" t"));
        // Each text goes into every text field the three kinds write: host, password and SNI for
        // trojan; uuid, SNI and public key for the vless node; and the cipher for shadowsocks.
        trojan.host = text;
        trojan.passwd = text;
        trojan.sni = text;
        NodeMode vless = test::node(QStringLiteral("v2ray"), text + QStringLiteral(" v"));
        vless.vless = 1;
        vless.uuid = text;
        vless.v2Sni = text;
        vless.vlessPulkey = text;
        NodeMode ss = test::node(QStringLiteral("shadowsocks"), text + QStringLiteral(" s"));
        ss.method = text;
        nodes << trojan << vless << ss;
    }
    const ClashConfig config = ConfigBuilder::proxyConfig(nodes, test::fixedSettings()).config;
    const std::string text = ConfigToYaml::toYaml(config).toStdString();
    // All 81 nodes, 27 texts times three kinds, must be kept; a dropped node would keep its text
    // out of the checks below.
    ASSERT_EQ(config.toJson()["proxies"].size(), size_t(awkward.size() * 3));
    EXPECT_EQ(typed(YAML::Load(text)), config.toJson());
    // The second parse goes through test::asTheCoreReadsIt, so the document must hold under that
    // reading as well as under yaml-cpp's.
    EXPECT_EQ(typed(YAML::Load(test::asTheCoreReadsIt(text))), config.toJson());
}

// VORTA_UPDATE_GOLDEN=1 rewrites the files instead; review the difference before committing it.
TEST(ConfigYaml, GoldenFiles)
{
    // fixedSettings keeps ports and secret constant, so the rendered text is the same on every
    // run.
    const auto settings = test::fixedSettings();
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("core/init_proxy.golden.yaml"), ConfigToYaml::toYaml(ConfigBuilder::initConfig(settings))},
        {QStringLiteral("core/proxy.golden.yaml"),
         ConfigToYaml::toYaml(ConfigBuilder::proxyConfig(test::mixedNodes(), settings).config)},
    };
    for (const auto &[name, text] : files) {
        const QString path = test::testDataPath(name);
        // With the variable set, the files are written and not compared, so that run passes
        // whatever the text is.
        if (qEnvironmentVariableIsSet("VORTA_UPDATE_GOLDEN")) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
            continue;
        }
        // Comparing the whole text also catches quoting, spacing and line layout, which the parsed
        // comparisons above cannot see.
        EXPECT_EQ(text, readFile(path)) << qPrintable(name);
    }
}
