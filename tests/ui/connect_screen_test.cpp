// The live connections screen fed by a real WebSocket stream, as the core sends it.
#include "app/engine/corecontroller.h"
#include "app/screens/connect/connectcontroller.h"
#include "screenharness.h"
#include "support/coro.h"

#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Builds one connection object as raw JSON text by concatenation. Arguments go in unescaped, so
// they must not contain quotes.
QByteArray connection(const char *id, const char *network, const char *host, const char *ip, const char *port,
                      const char *start, bool withSpeed = true)
{
    // With withSpeed false the speed object is left out entirely, not written with zero values.
    const QByteArray speed = withSpeed ? QByteArray(R"("speed":{"download":10,"upload":2},)") : QByteArray();
    return QByteArray(R"({"id":")") + id + R"(",)" + speed + R"("metadata":{"network":")" + network +
           R"(","type":"HTTP","sourceIP":"127.0.0.1","destinationIP":")" + ip +
           R"(","sourcePort":"50000","destinationPort":")" + port + R"(","host":")" + host +
           R"(","dnsMode":"normal","processPath":""},"upload":100,"download":2000,"start":")" + start +
           R"(","chains":["香港 01","proxy"],"rule":"Match","rulePayload":""})";
}

// Wraps the rows in a snapshot with fixed totals; an empty list gives "connections":[].
QByteArray snapshot(const QList<QByteArray> &connections)
{
    return QByteArray(R"({"downloadTotal":5000,"uploadTotal":700,"connections":[)") + connections.join(',') + "]}";
}

// Each test gets a fresh ScreenEnvironment and a local WebSocket server in the core's role. It
// also gets the connect screen's controller and view, already streaming from that server.
class ConnectScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        // The screen's connection is stored in peer, which takes ownership of the socket.
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            peer.reset(server.nextPendingConnection());
        });
        // Points the core API at this server with a secret. The first test checks that secret in
        // the stream's Authorization header.
        env.core().setApi(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("stream-secret"));
        controller = env.openScreen<ConnectController>(QStringLiteral("/connect"), true);
        window = std::make_unique<ScreenWindow>(QStringLiteral("screens/connect/ConnectView.qml"), controller);
        ASSERT_TRUE(window->loaded()) << window->errors().toStdString();
        // The screen opens the stream by itself once shown, and SetUp fails if no socket ever
        // connects.
        ASSERT_TRUE(waitUntil([this] { return peer != nullptr; })) << "the screen opens the stream";
    }

    // Sends one message and waits until the screen has taken it; returns what it printed.
    QString feed(const QByteArray &message)
    {
        // A single-shot connection made on each call bumps received once. Comparing against the
        // count from before shows that this particular message was taken.
        const int before = received;
        QObject::connect(controller, &ConnectController::connectInfoChanged, controller, [this] { ++received; },
                         Qt::SingleShotConnection);
        ::testing::internal::CaptureStdout();
        peer->sendTextMessage(QString::fromUtf8(message));
        const bool taken = waitUntil([&] { return received > before; });
        window->settle(30);
        const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
        EXPECT_TRUE(taken) << message.constData();
        return printed;
    }

    QStringList shownRows()
    {
        QStringList rows;
        // Each row is rendered as "target | start" from the model roles, so comparisons do not
        // depend on the QML items.
        for (int i = 0; i < controller->connections()->rowCount(); ++i) {
            const QModelIndex at = controller->connections()->index(i);
            rows.append(at.data(ConnectionListModel::TargetRole).toString() + QStringLiteral(" | ") +
                        at.data(ConnectionListModel::StartRole).toString());
        }
        return rows;
    }

    ScreenEnvironment env;
    QWebSocketServer server{QStringLiteral("core"), QWebSocketServer::NonSecureMode};
    std::unique_ptr<QWebSocket> peer;
    QPointer<ConnectController> controller;
    std::unique_ptr<ScreenWindow> window;
    int received = 0;
};

// Three rows: a full tcp connection, one with no destination IP and no speed, and a udp one with
// no host.
const QByteArray kGood = snapshot({
    connection("a", "tcp", "example.org", "93.184.216.34", "443", "2024-05-01T10:00:00Z"),
    connection("b", "tcp", "video.example", "", "443", "2024-05-01T10:00:01Z", false),
    connection("c", "udp", "", "1.1.1.1", "53", "2024-05-01T10:00:02Z"),
});

}  // namespace

TEST_F(ConnectScreen, ShowsEachConnectionOfTheSnapshot)
{
    EXPECT_TRUE(shownRows().isEmpty()) << "nothing before the first message";
    // The stream's opening request carries the setApi secret as a Bearer token.
    EXPECT_EQ(peer->request().rawHeader("Authorization"), QByteArray("Bearer stream-secret"));

    EXPECT_EQ(feed(kGood), QString());
    EXPECT_EQ(shownRows(), (QStringList{
                               QStringLiteral("tcp://example.org93.184.216.34:443 | 2024-05-01T10:00:00Z"),
                               QStringLiteral("tcp://video.example:443 | 2024-05-01T10:00:01Z"),
                               QStringLiteral("udp://1.1.1.1:53 | 2024-05-01T10:00:02Z"),
                           }));
    // Delegate items can appear after the model rows, so the test waits for the third row's item
    // before reading texts from the view.
    ASSERT_TRUE(waitUntil([this] { return window->find(QStringLiteral("connectionRow2")) != nullptr; }));
    EXPECT_EQ(window->text(QStringLiteral("connectionTarget")), QStringLiteral("tcp://example.org93.184.216.34:443"));
    EXPECT_EQ(window->text(QStringLiteral("connectBarText")), QStringLiteral("连接状态"));
}

TEST_F(ConnectScreen, EveryMessageReplacesTheSnapshot)
{
    struct Case {
        const char *what;
        QByteArray message;
        bool printsError;
    };
    // Every message kind below empties the list. printsError marks the kinds that print a parse
    // error, while JSON null and an array print nothing.
    const QList<Case> cases{
        {"an empty list", R"({"downloadTotal":0,"uploadTotal":0,"connections":[]})", false},
        {"no connections open (null)", R"({"downloadTotal":0,"uploadTotal":0,"connections":null})", false},
        {"not JSON", "{oops", true},
        {"a connection without metadata",
         R"({"downloadTotal":0,"uploadTotal":0,"connections":[{"id":"x","upload":1,"download":1,"start":"s","chains":[],"rule":"r","rulePayload":""}]})",
         true},
        {"a connection without rulePayload",
         snapshot({connection("a", "tcp", "h", "", "1", "s").replace(R"(,"rulePayload":"")", "")}), true},
        {"a wrongly typed value", R"({"downloadTotal":"many","uploadTotal":0,"connections":[]})", true},
        {"the JSON null", "null", false},
        {"a JSON array", "[1,2]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Three rows are restored before each case, so an empty list afterwards shows that this
        // message replaced them.
        feed(kGood);
        ASSERT_EQ(shownRows().size(), 3);
        const QString printed = feed(c.message);
        EXPECT_TRUE(shownRows().isEmpty());
        EXPECT_EQ(printed.startsWith(QStringLiteral("解析WebSocket消息时出错: ")), c.printsError) << printed.toStdString();
        // connectInfo is expected only for messages that mention "connections" and parse cleanly.
        // For example, the empty list and connections:null set it, while "null", "[1,2]" and the
        // four bad messages do not.
        EXPECT_EQ(controller->connectInfo().has_value(), QByteArray(c.message).contains("connections") && !c.printsError);
    }
    // A good message after a bad one shows again.
    feed(kGood);
    EXPECT_EQ(shownRows().size(), 3);
}

TEST_F(ConnectScreen, UpdatesRowsInPlace)
{
    feed(kGood);
    ASSERT_TRUE(waitUntil([this] { return window->find(QStringLiteral("connectionRow0")) != nullptr; }));
    // A QPointer becomes null if the row item is destroyed. That is how the test tells a kept item
    // from a rebuilt one.
    QPointer<QQuickItem> firstRow = window->find(QStringLiteral("connectionRow0"));

    // Row 0 now holds a different connection id. If the same item remains at connectionRow0, the
    // item was reused by position and only its text changed.
    feed(snapshot({connection("z", "tcp", "changed.example", "", "80", "later"),
                   connection("a", "tcp", "example.org", "93.184.216.34", "443", "2024-05-01T10:00:00Z")}));
    EXPECT_EQ(shownRows().first(), QStringLiteral("tcp://changed.example:80 | later"));
    EXPECT_EQ(shownRows().size(), 2);
    ASSERT_TRUE(firstRow) << "the row's item is kept, only its text changes";
    EXPECT_EQ(window->find(QStringLiteral("connectionRow0")), firstRow.data());
}

TEST_F(ConnectScreen, LeavingTheScreenClosesTheStream)
{
    bool closed = false;
    QObject::connect(peer.get(), &QWebSocket::disconnected, [&] { closed = true; });
    // What the route's binding does when "/connect" leaves the stack.
    DependencyRegistry::instance().remove<ConnectController>();
    // The socket closes once the controller is removed, and the null QPointer shows the controller
    // object itself was destroyed.
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_TRUE(controller.isNull());
}

// Snapshots are read away from the screen's thread: a burst of large ones ends on the newest, a bad
// one in between does not stick, and leaving the screen while one is being read is safe.
TEST_F(ConnectScreen, ABurstOfSnapshotsEndsOnTheNewestAndLeavingMidwayIsSafe)
{
    QList<QByteArray> rows;
    // Two thousand identical rows make each message large, so several arrive while earlier ones
    // are still being read.
    for (int i = 0; i < 2000; ++i)
        rows << connection("x", "tcp", "many.example", "", "443", "s");
    // Only row 0 changes between rounds, and its host carries the round number. For example, round
    // 19 gives round19.example, so the first shown row tells which message won.
    const auto round = [&](int number) {
        const QByteArray host = "round" + QByteArray::number(number) + ".example";
        QList<QByteArray> these = rows;
        these[0] = connection("first", "tcp", host.constData(), "", "443", "s");
        return snapshot(these);
    };
    for (int number = 0; number < 20; ++number)
        peer->sendTextMessage(number == 10 ? QStringLiteral("{oops") : QString::fromUtf8(round(number)));
    ASSERT_TRUE(waitUntil([this] { return shownRows().value(0).startsWith(QStringLiteral("tcp://round19.example")); }))
        << shownRows().value(0).toStdString();
    EXPECT_EQ(shownRows().size(), 2000);
    EXPECT_TRUE(controller->connectInfo().has_value());

    for (int number = 20; number < 25; ++number)
        peer->sendTextMessage(QString::fromUtf8(round(number)));
    spin(std::chrono::milliseconds(30));  // the first of them arrives and is being read
    // The controller is removed while a read is in progress. The following spin gives any pending
    // work time to finish after the controller is gone.
    DependencyRegistry::instance().remove<ConnectController>();
    EXPECT_TRUE(controller.isNull());
    spin(std::chrono::milliseconds(300));
}

// A message that is not text empties the list, also when a text message before it is still being
// read: that one's snapshot must not come back afterwards.
TEST_F(ConnectScreen, ABinaryMessageEmptiesTheListAfterTextStillBeingRead)
{
    feed(kGood);
    QList<QByteArray> rows;
    for (int i = 0; i < 3000; ++i)
        rows << connection("x", "tcp", "many.example", "", "443", "s");
    // Three thousand rows make this text message slow to read, so the binary message sent right
    // after it arrives first.
    peer->sendTextMessage(QString::fromUtf8(snapshot(rows)));
    peer->sendBinaryMessage("not text");
    ASSERT_TRUE(waitUntil([this] { return shownRows().isEmpty(); }));
    // A full second lets the earlier text message finish reading. The list must still be empty
    // afterwards and connectInfo unset.
    spin(std::chrono::milliseconds(1000));
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_FALSE(controller->connectInfo().has_value());
}
