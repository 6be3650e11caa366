// The core's JSON records: strict reading (required keys and types), the null connection list,
// the text form, and the connection's display line.

#include "app/engine/replies/clashcoreconfig.h"
#include "app/engine/replies/clashcoreversion.h"
#include "app/engine/replies/connect.h"
#include "app/engine/replies/connectfastread.h"

#include <gtest/gtest.h>

using namespace vorta;
using json = nlohmann::json;

namespace {

// One connection as the core writes it (more metadata keys than the record reads).
json coreConnection()
{
    // Follows the core's connection shape, with more metadata keys than the record reads and
    // non-ASCII text in the chains. This covers keys the reader must skip and text that must
    // survive the round trip.
    return json::parse(R"({
        "id": "0b1f0c6e-9d0e-4c1e-8a6f-3f5d1c2b7a90",
        "metadata": {"network": "tcp", "type": "HTTP", "sourceIP": "127.0.0.1", "destinationIP": "",
                     "sourcePort": "50522", "destinationPort": "443", "inboundIP": "127.0.0.1",
                     "inboundPort": "9788", "host": "www.example.com", "dnsMode": "normal", "uid": 1000,
                     "process": "", "processPath": "", "sourceGeoIP": null, "dscp": 0},
        "upload": 517, "download": 4096, "start": "2025-02-08T23:37:04.123456789+08:00",
        "chains": ["香港 01", "proxy"], "rule": "Match", "rulePayload": ""})");
}

// Wraps one connection in the snapshot's top-level keys; memory is one the record does not
// require.
json snapshotWith(const json &connection)
{
    json snapshot = {{"downloadTotal", 10}, {"uploadTotal", 20}, {"connections", json::array({connection})},
                     {"memory", 0}};
    return snapshot;
}

}  // namespace

TEST(ConnectRecord, ReadsTheCoreSnapshot)
{
    // The second connection carries a partial speed object, while the first has none at all.
    json withSpeed = coreConnection();
    withSpeed["speed"] = {{"download", 7}};
    json snapshot = snapshotWith(coreConnection());
    snapshot["connections"].push_back(withSpeed);

    const auto read = Connect::fromJson(snapshot);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().message);
    EXPECT_EQ(read->downloadTotal, 10);
    EXPECT_EQ(read->uploadTotal, 20);
    ASSERT_EQ(read->connections.size(), 2);
    const ConnectConnection &first = read->connections[0];
    EXPECT_EQ(first.id, QStringLiteral("0b1f0c6e-9d0e-4c1e-8a6f-3f5d1c2b7a90"));
    // A connection without a speed key reads as a default-constructed speed.
    EXPECT_EQ(first.speed, ConnectConnectionSpeed{});
    EXPECT_EQ(first.metadata.destinationPort, QStringLiteral("443"));
    EXPECT_EQ(first.chains, (QStringList{QStringLiteral("香港 01"), QStringLiteral("proxy")}));
    EXPECT_EQ(first.upload, 517);
    // Inside a speed object that is present, a key left out (upload here) reads as zero.
    EXPECT_EQ(read->connections[1].speed.download, 7);
    EXPECT_EQ(read->connections[1].speed.upload, 0);

    // The text form holds the record's keys in order and reads back to the same record.
    const auto again = Connect::fromText(read->toString().toUtf8());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *read);
    // Keys come out in the record's own order (downloadTotal, uploadTotal, connections, then id
    // first inside each connection) rather than in alphabetical order.
    EXPECT_TRUE(read->toString().startsWith(QStringLiteral(R"({"downloadTotal":10,"uploadTotal":20,"connections":[{"id":)")));
}

TEST(ConnectRecord, NullOrEmptyConnectionListIsAnEmptySnapshot)
{
    // A JSON null and an empty array for connections both give an empty list; the second text also
    // shows that memory may be missing.
    for (const char *text : {R"({"downloadTotal":1,"uploadTotal":2,"connections":null,"memory":0})",
                             R"({"downloadTotal":1,"uploadTotal":2,"connections":[]})"}) {
        const auto read = Connect::fromText(QByteArray(text));
        ASSERT_TRUE(read.ok()) << text;
        EXPECT_TRUE(read->connections.isEmpty());
    }
}

TEST(ConnectRecord, MissingOrMistypedRequiredKeysFailTheWholeSnapshot)
{
    // Each case spoils one fresh copy of the core connection and names text the error must
    // include. Messages carry a path such as connections[0].metadata to the key that failed.
    const struct {
        const char *name;
        std::function<void(json &)> spoil;
        const char *mentions;
    } cases[] = {
        {"no metadata", [](json &c) { c.erase("metadata"); }, "connections[0]: key \"metadata\""},
        {"no rulePayload", [](json &c) { c.erase("rulePayload"); }, "\"rulePayload\" is missing"},
        {"no host", [](json &c) { c["metadata"].erase("host"); }, "connections[0].metadata: key \"host\""},
        {"port as number", [](json &c) { c["metadata"]["destinationPort"] = 443; }, "\"destinationPort\" must be a text"},
        {"upload as text", [](json &c) { c["upload"] = "517"; }, "\"upload\" must be an integer"},
        {"fractional download", [](json &c) { c["download"] = 1.5; }, "\"download\" must be an integer"},
        {"chains with a number", [](json &c) { c["chains"] = json::array({"a", 1}); }, "\"chains\""},
        {"speed not an object", [](json &c) { c["speed"] = 3; }, "speed must be an object"},
        {"connection not an object", [](json &c) { c = "x"; }, "connections[0] must be an object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        json connection = coreConnection();
        c.spoil(connection);
        const auto read = Connect::fromJson(snapshotWith(connection));
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().message.contains(QString::fromUtf8(c.mentions))) << qPrintable(read.error().message);
    }

    // The top-level keys are strict too: a missing downloadTotal fails, and so do connections
    // given as an object instead of a list or null.
    json noTotal = snapshotWith(coreConnection());
    noTotal.erase("downloadTotal");
    EXPECT_FALSE(Connect::fromJson(noTotal).ok());
    json listAsObject = snapshotWith(coreConnection());
    listAsObject["connections"] = json::object();
    EXPECT_FALSE(Connect::fromJson(listAsObject).ok());
}

TEST(ConnectRecord, StreamMessages)
{
    // fromMessage gives a status holding an optional snapshot; here it is ok and holds a value.
    const auto good = Connect::fromMessage(QByteArray(R"({"downloadTotal":1,"uploadTotal":2,"connections":null})"));
    ASSERT_TRUE(good.ok());
    ASSERT_TRUE(good->has_value());

    // JSON that is not an object: no snapshot, and no error either.
    for (const char *text : {"null", "[]", "[1,2]", "42"}) {
        const auto read = Connect::fromMessage(QByteArray(text));
        ASSERT_TRUE(read.ok()) << text;
        EXPECT_FALSE(read->has_value()) << text;
    }
    // Not JSON, or a bad snapshot: an error.
    for (const char *text : {"", "{", "not json", "{\"downloadTotal\":1}"})
        EXPECT_FALSE(Connect::fromMessage(QByteArray(text)).ok()) << text;
}

// The stream's fast reader answers only where the general reader gives the same snapshot, and it
// does answer for what the core sends.
TEST(ConnectRecord, TheStreamsFastReaderAgreesWithTheGeneralReader)
{
    // one is the unchanged core connection as compact JSON; with() wraps a list of connections
    // into a snapshot holding only the three required top-level keys.
    const std::string one = coreConnection().dump();
    const std::string head = R"({"downloadTotal":10,"uploadTotal":20,"connections":[)";
    const auto with = [&](const std::string &connection) { return head + connection + "]}"; };
    // spoiled applies one change to a fresh copy of the core connection and wraps the result as a
    // one-connection snapshot.
    const auto spoiled = [&](const std::function<void(json &)> &spoil) {
        json connection = coreConnection();
        spoil(connection);
        return with(connection.dump());
    };
    // When taken is true, the fast reader must give an answer that then equals the general
    // reader's. When it is false, the fast reader must decline. Declined texts include int64
    // overflow (9223372036854775808 is one past the maximum), a total written 1.0, a number too
    // large for a double, lone surrogate escapes, trailing text, bytes that are not UTF-8, and
    // every spoiled connection.
    const struct {
        std::string text;
        bool taken;  // whether the fast reader must answer (a well-formed snapshot or no snapshot)
    } cases[] = {
        {with(one + "," + one), true},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":null,"memory":{"a":[1.5,null,true]}})", true},
        {R"({"connections":[],"uploadTotal":-2,"downloadTotal":9223372036854775807})", true},
        {"null", true},
        {"[1,2]", true},
        {spoiled([](json &c) { c["speed"] = {{"download", 7}, {"upload", 8}}; }), true},
        {spoiled([](json &c) { c["metadata"]["host"] = "\xe9\xa6\x99\xe6\xb8\xaf"; }), true},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":null,"x":"\u00e9\ud83d\ude00\u0000"})", true},
        // A repeated key: the later one counts, in both readers.
        {R"({"downloadTotal":5,"downloadTotal":1,"uploadTotal":2,"connections":[],"connections":null})", true},
        // An earlier value that does not read is left to the general reader.
        {R"({"downloadTotal":"x","downloadTotal":1,"uploadTotal":2,"connections":null})", false},
        {spoiled([](json &c) { c["chains"] = json::array(); }), true},
        // Everything below is for the general reader to answer.
        {R"({"downloadTotal":9223372036854775808,"uploadTotal":2,"connections":null})", false},
        {R"({"downloadTotal":1.0,"uploadTotal":2,"connections":null})", false},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":{}})", false},
        {R"({"downloadTotal":1,"uploadTotal":2})", false},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":null,"x":1e400})", false},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":null,"x":"\ud800"})", false},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":null,"x":"\udc00"})", false},
        {R"({"downloadTotal":1,"uploadTotal":2,"connections":null} x)", false},
        {"{\"downloadTotal\":1,\"uploadTotal\":2,\"connections\":null,\"x\":\"\xff\"}", false},
        {"", false},
        {"{", false},
        {spoiled([](json &c) { c.erase("metadata"); }), false},
        {spoiled([](json &c) { c["metadata"].erase("processPath"); }), false},
        {spoiled([](json &c) { c["metadata"]["destinationPort"] = 443; }), false},
        {spoiled([](json &c) { c["upload"] = "517"; }), false},
        {spoiled([](json &c) { c["chains"] = json::array({"a", 1}); }), false},
        {spoiled([](json &c) { c["speed"] = 3; }), false},
        {spoiled([](json &c) { c["speed"] = {{"upload", -1.5}}; }), false},
        {with("\"x\""), false},
    };
    // A stream's reader, kept from case to case as the stream keeps it from message to message.
    ConnectFastReader reader;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        // The view points into the std::string without copying, so the reader is handed memory it
        // does not own.
        const QByteArrayView text(c.text.data(), qsizetype(c.text.size()));
        // fast is an optional around an optional snapshot: an empty outer value means the reader
        // declined, and an empty inner value means valid JSON that is not an object.
        const auto fast = readConnectMessageFast(text);
        // Parsing with exceptions turned off: bad text yields a discarded value instead of
        // throwing.
        const json document = json::parse(c.text, nullptr, false);
        EXPECT_EQ(fast.has_value(), c.taken);
        // It answers the same for outside text and for text in its own padded buffer.
        EXPECT_EQ(reader.read(text), fast);
        // Re-encoding goes through a QString, which cannot carry invalid UTF-8 bytes unchanged, so
        // those texts skip this check.
        if (QUtf8StringView(c.text.data(), qsizetype(c.text.size())).isValidUtf8())
            EXPECT_EQ(reader.read(reader.encode(QString::fromUtf8(text))), fast);
        if (!fast)
            continue;
        // Whenever the fast reader answers, the text must be valid JSON to the general parser too.
        ASSERT_FALSE(document.is_discarded());
        if (!document.is_object()) {
            EXPECT_FALSE(fast->has_value());
            continue;
        }
        const auto general = Connect::fromJson(document);
        ASSERT_TRUE(general.ok()) << qPrintable(general.error().message);
        ASSERT_TRUE(fast->has_value());
        // Both optionals are unwrapped here: the outer one for the fast reader answering, the
        // inner one for a snapshot being present.
        EXPECT_EQ(**fast, *general);
        // And the stream's own entry gives that answer.
        EXPECT_EQ(Connect::fromMessage(text)->value(), *general);
    }
}

TEST(ConnectRecord, TargetLine)
{
    // With only a host or only an IP, that value sits between the network scheme and the port.
    // With both set, the line holds the host and then the IP, with nothing between them.
    const struct {
        const char *host;
        const char *ip;
        const char *expected;
    } cases[] = {
        {"www.example.com", "", "tcp://www.example.com:443"},
        {"", "93.184.216.34", "tcp://93.184.216.34:443"},
        {"www.example.com", "93.184.216.34", "tcp://www.example.com93.184.216.34:443"},
    };
    for (const auto &c : cases) {
        ConnectConnection connection;
        connection.metadata.network = QStringLiteral("tcp");
        connection.metadata.host = QString::fromLatin1(c.host);
        connection.metadata.destinationIP = QString::fromLatin1(c.ip);
        connection.metadata.destinationPort = QStringLiteral("443");
        EXPECT_EQ(connection.target(), QString::fromLatin1(c.expected));
    }
}

TEST(CoreSettingsRecords, ReadStrictlyAndWriteInOrder)
{
    // This config reply has more keys than the record keeps; tun and global-client-fingerprint are
    // read past and left out of toString.
    const json configs = json::parse(R"({"port":0,"socks-port":0,"redir-port":0,"tproxy-port":0,"mixed-port":9788,
        "tun":{"enable":false},"allow-lan":true,"bind-address":"*","mode":"rule","log-level":"debug","ipv6":false,
        "global-client-fingerprint":"chrome"})");
    const auto config = ClashCoreConfig::fromJson(configs);
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->mixedPort, 9788);
    EXPECT_TRUE(config->allowLan);
    // toString writes the kept keys in the record's fixed order, not in the sorted order of the
    // parsed input.
    EXPECT_EQ(config->toString(),
              QStringLiteral(R"({"port":0,"socks-port":0,"redir-port":0,"tproxy-port":0,"mixed-port":9788,)"
                             R"("allow-lan":true,"bind-address":"*","mode":"rule","log-level":"debug","ipv6":false})"));

    json noTproxy = configs;
    noTproxy.erase("tproxy-port");
    // Every port key is required and must be an integer, so a missing tproxy-port or a quoted
    // mixed-port fails the whole reply.
    EXPECT_FALSE(ClashCoreConfig::fromJson(noTproxy).ok());
    json textPort = configs;
    textPort["mixed-port"] = "9788";
    EXPECT_FALSE(ClashCoreConfig::fromJson(textPort).ok());

    const auto version = ClashCoreVersion::fromJson(json::parse(R"({"meta":true,"version":"v1.19.2"})"));
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version->version, QStringLiteral("v1.19.2"));
    EXPECT_EQ(version->toString(), QStringLiteral(R"({"meta":true,"version":"v1.19.2"})"));
    // meta must be a real boolean rather than the text "true", and it may not be left out.
    EXPECT_FALSE(ClashCoreVersion::fromJson(json::parse(R"({"meta":"true","version":"v1"})")).ok());
    EXPECT_FALSE(ClashCoreVersion::fromJson(json::parse(R"({"version":"v1"})")).ok());
}
