// The node list screen: recommendation, measurements and selection, driven through the view.
#include "app/connection/globalcontroller.h"
#include "app/screens/node/nodecontroller.h"
#include "screenharness.h"
#include "support/coro.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Builds a trojan node with rate 1; host and port default to absent, which lets a test create
// nodes that cannot be measured.
NodeMode node(qint64 id, const QString &name, const QString &country, std::optional<qint64> users,
              std::optional<QString> host = std::nullopt, std::optional<qint64> port = std::nullopt)
{
    NodeMode n;
    n.id = id;
    n.name = name;
    n.countryCode = country;
    n.onlineUsers = users;
    n.host = host;
    n.port = port;
    n.type = QStringLiteral("trojan");
    n.trafficRate = 1;
    return n;
}

// Reads nodesToDisplay as plain names, with an empty string for a node without one, so whole lists
// can be compared with QStringList equality.
QStringList shownNames(NodeController &controller)
{
    QStringList names;
    for (const NodeMode &n : controller.nodesToDisplay())
        names.append(n.name.value_or(QString()));
    return names;
}

class NodeScreen : public ::testing::Test {
protected:
    // The node screen opened on top of the home screen, as the home screen's node button does.
    NodeController *open(QList<NodeMode> nodes)
    {
        env.global().setNodes(std::move(nodes));
        // Leaving this screen takes the router back to /home, which is what screenClosed checks.
        controller = env.openScreen<NodeController>(QStringLiteral("/node"), true);
        window = std::make_unique<ScreenWindow>(QStringLiteral("screens/node/NodeView.qml"), controller);
        // EXPECT rather than ASSERT because open() returns a value; a load failure is reported and
        // the test carries on with the controller.
        EXPECT_TRUE(window->loaded()) << window->errors().toStdString();
        return controller;
    }

    QQuickItem *rowNamed(const QString &name)
    {
        // Rows are found through their nodeName labels and taken as the label's grandparent, so
        // this relies on the label sitting two levels inside its row; it returns null until that
        // row is created.
        for (QQuickItem *label : window->findAll(QStringLiteral("nodeName"))) {
            if (label->property("text").toString() == name)
                return label->parentItem()->parentItem();
        }
        return nullptr;
    }

    QString rowText(QQuickItem *row, const QString &objectName)
    {
        // findChildren searches every level below the row; only the first match's text is read,
        // and a missing item gives an empty string.
        const auto children = row->findChildren<QQuickItem *>(objectName);
        return children.isEmpty() ? QString() : children.constFirst()->property("text").toString();
    }

    bool screenClosed() { return Router::instance().current() == QStringLiteral("/home"); }

    ScreenEnvironment env;
    QPointer<NodeController> controller;
    std::unique_ptr<ScreenWindow> window;
};

}  // namespace

TEST_F(NodeScreen, ListsEveryNodeWithItsRateAndLabels)
{
    // With vless set to 1 the rate line ends in vless, with 0 it ends in the node's type, trojan
    // from node(); labels are shown as given and empty when unset.
    NodeMode vless = node(1, QStringLiteral("香港 01"), QStringLiteral("hk"), 3);
    vless.trafficRate = 2;
    vless.vless = 1;
    vless.leables = QStringLiteral("游戏 | 流媒体");
    NodeMode trojan = node(2, QStringLiteral("日本 01"), QStringLiteral("jp"), 3);
    trojan.trafficRate = 2;
    trojan.vless = 0;
    open({vless, trojan});

    ASSERT_TRUE(waitUntil([&] { return rowNamed(QStringLiteral("日本 01")) != nullptr; }));
    QQuickItem *first = rowNamed(QStringLiteral("香港 01"));
    QQuickItem *second = rowNamed(QStringLiteral("日本 01"));
    EXPECT_EQ(rowText(first, QStringLiteral("nodeRate")), QStringLiteral("2倍速率 vless"));
    EXPECT_EQ(rowText(first, QStringLiteral("nodeLabels")), QStringLiteral("游戏 | 流媒体"));
    EXPECT_EQ(rowText(second, QStringLiteral("nodeRate")), QStringLiteral("2倍速率 trojan"));
    EXPECT_EQ(rowText(second, QStringLiteral("nodeLabels")), QString());
    // Fixed layout sizes: the app bar is 96 high and the node panel 376 by 600.
    EXPECT_EQ(window->find(QStringLiteral("sysAppBar"))->height(), 96);
    EXPECT_EQ(window->find(QStringLiteral("nodePanel"))->size(), QSizeF(376, 600));
}

TEST(NodeScreenRecommendation, PicksTheLeastUsedHongKongNodes)
{
    // Each case gives the nodes, the names expected in the list after the recommend press, and the
    // id expected to be selected, or nullopt when nothing should be.
    struct Case {
        const char *what;
        QList<NodeMode> nodes;
        QStringList shown;
        std::optional<qint64> selected;
    };
    // Only hk nodes with a user count are candidates and those with the lowest count are listed.
    // In the third case the jp node with 1 user is ignored, ids 3 and 4 tie at 3 users ahead of id
    // 2 with 5, and id 3, listed first, is selected.
    const QList<Case> cases{
        {"no Hong Kong node",
         {node(1, "日本", "jp", 1), node(2, "美国", "us", 0)},
         {},
         std::nullopt},
        {"Hong Kong nodes without user counts",
         {node(1, "香港 A", "hk", std::nullopt), node(2, "日本", "jp", 1)},
         {},
         std::nullopt},
        {"two with 3 users and one with 5; a busier list order and a quieter foreign node",
         {node(1, "日本", "jp", 1), node(2, "香港 5", "hk", 5), node(3, "香港 3a", "hk", 3),
          node(4, "香港 3b", "hk", 3)},
         {"香港 3a", "香港 3b"},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScreenEnvironment scoped;  // a fresh registry and router per case
        scoped.global().setNodes(c.nodes);
        auto *screen = scoped.openScreen<NodeController>(QStringLiteral("/node"), true);
        // Tracks whether the controller survives the press, since selecting a node closes the
        // screen and may destroy it.
        QPointer<NodeController> alive(screen);
        ScreenWindow view(QStringLiteral("screens/node/NodeView.qml"), screen);
        ASSERT_TRUE(view.loaded()) << view.errors().toStdString();

        ASSERT_TRUE(view.click(QStringLiteral("autoRecommendButton")));
        if (alive)
            EXPECT_EQ(shownNames(*alive), c.shown);
        // Gives the view 50 ms to process the selection and navigation before the route and
        // selected node are checked.
        view.settle(50);
        if (c.selected) {
            ASSERT_TRUE(scoped.global().selectedNode().has_value());
            EXPECT_EQ(scoped.global().selectedNode()->id, c.selected);
            EXPECT_EQ(scoped.global().currentNodeId(), *c.selected);
            EXPECT_EQ(Router::instance().current(), QStringLiteral("/home")) << "choosing closes the screen";
        } else {
            EXPECT_FALSE(scoped.global().selectedNode().has_value());
            EXPECT_EQ(Router::instance().current(), QStringLiteral("/node")) << "nothing chosen, the screen stays";
            ASSERT_TRUE(alive);
            // With no candidate the list is emptied rather than left as it was, and the empty-list
            // notice becomes visible.
            EXPECT_EQ(alive->nodesToDisplayModel()->rowCount(), 0);
            EXPECT_TRUE(view.find(QStringLiteral("nodeListEmpty"))->isVisible());
        }
    }
}

TEST_F(NodeScreen, NodeWithoutAddressMeasuresError)
{
    // The first node has neither host nor port, the second has a host but no port; both must read
    // Error once measured.
    open({node(1, QStringLiteral("无地址"), QStringLiteral("hk"), 1),
          node(2, QStringLiteral("无端口"), QStringLiteral("hk"), 1, QStringLiteral("127.0.0.1"))});
    ASSERT_TRUE(waitUntil([&] { return rowNamed(QStringLiteral("无端口")) != nullptr; }));

    for (const QString name : {QStringLiteral("无地址"), QStringLiteral("无端口")}) {
        QQuickItem *row = rowNamed(name);
        // Each row's own ping button is found below that row and clicked in turn.
        ASSERT_TRUE(window->click(row->findChildren<QQuickItem *>(QStringLiteral("nodePingButton")).constFirst()));
        EXPECT_TRUE(waitUntil([&] { return rowText(row, QStringLiteral("nodePing")) == QStringLiteral("Error"); }))
            << name.toStdString();
    }
    EXPECT_EQ(Router::instance().current(), QStringLiteral("/node")) << "measuring does not select";
}

TEST_F(NodeScreen, MeasuresAConnectionToALocalListener)
{
    QTcpServer listener;
    // Port 0 lets the system pick a free port; the second server is closed right away, leaving a
    // port nobody listens on, so connecting to it is refused.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QTcpServer closed;  // a port that nobody listens on any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    open({node(1, QStringLiteral("本地"), QStringLiteral("hk"), 1, QStringLiteral("127.0.0.1"), listener.serverPort()),
          node(2, QStringLiteral("关闭"), QStringLiteral("hk"), 1, QStringLiteral("127.0.0.1"), closedPort)});
    ASSERT_TRUE(waitUntil([&] { return rowNamed(QStringLiteral("关闭")) != nullptr; }));

    QQuickItem *open = rowNamed(QStringLiteral("本地"));
    ASSERT_TRUE(window->click(open->findChildren<QQuickItem *>(QStringLiteral("nodePingButton")).constFirst()));
    // Waits for any reading first, then requires a whole number followed by ms.
    ASSERT_TRUE(waitUntil([&] { return !rowText(open, QStringLiteral("nodePing")).isEmpty(); }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+ms$")).match(rowText(open, QStringLiteral("nodePing"))).hasMatch())
        << rowText(open, QStringLiteral("nodePing")).toStdString();
    // A pending connection on the listener shows the measurement opened a real TCP connection.
    EXPECT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); })) << "a real connection was made";
    // Measuring one row leaves the other row's label empty.
    EXPECT_EQ(rowText(rowNamed(QStringLiteral("关闭")), QStringLiteral("nodePing")), QString()) << "only that node";

    // "Ping All" measures the rest too; the refused one reads Error.
    ASSERT_TRUE(window->click(QStringLiteral("pingAllButton")));
    EXPECT_TRUE(waitUntil([&] { return rowText(rowNamed(QStringLiteral("关闭")), QStringLiteral("nodePing")) == QStringLiteral("Error"); }));
    // value() gives false for a missing key as well, so this passes once node 1 is no longer
    // marked as measuring.
    EXPECT_TRUE(waitUntil([&] { return controller->pinging().value(1) == false; }));
}

TEST_F(NodeScreen, PingAllMeasuresEveryNodeOfALongList)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // Accepted sockets are deleted at once so that 1500 connections do not pile up in the
    // listener.
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *peer = listener.nextPendingConnection())
            peer->deleteLater();
    });
    QList<NodeMode> nodes;
    for (int i = 1; i <= 1500; ++i)
        nodes.append(node(i, QStringLiteral("节点 %1").arg(i), QStringLiteral("hk"), i, QStringLiteral("127.0.0.1"), listener.serverPort()));
    open(nodes);
    // Fewer attempts in flight than nodes: the rest wait their turn instead of failing.
    controller->probeQueue().setMaxInFlight(64);

    ASSERT_TRUE(window->click(QStringLiteral("pingAllButton")));
    // The 60-second limit covers the whole queue draining; on timeout the message reports the
    // result, in-flight and waiting counts.
    const bool all = waitUntil([&] { return controller->pingResults().size() == 1500; }, std::chrono::seconds(60));
    ASSERT_TRUE(all) << controller->pingResults().size() << " results, " << controller->probeQueue().inFlight()
                     << " in flight, " << controller->probeQueue().waiting() << " waiting";
    const QRegularExpression measured(QStringLiteral("^[0-9]+ms$"));
    int errors = 0;
    // Any result that is not digits followed by ms, such as Error, counts as an error; all 1500
    // must be real measurements.
    for (const QString &result : controller->pingResults())
        errors += measured.match(result).hasMatch() ? 0 : 1;
    EXPECT_EQ(errors, 0);
    // No node may still be marked as measuring after every result has arrived.
    EXPECT_TRUE(std::none_of(controller->pinging().cbegin(), controller->pinging().cend(), [](bool on) { return on; }));
}

TEST_F(NodeScreen, TappingANodeSelectsItAndClosesTheScreen)
{
    open({node(7, QStringLiteral("美国 01"), QStringLiteral("us"), 4), node(8, QStringLiteral("美国 02"), QStringLiteral("us"), 0)});
    ASSERT_TRUE(waitUntil([&] { return rowNamed(QStringLiteral("美国 02")) != nullptr; }));
    QQuickItem *row = rowNamed(QStringLiteral("美国 02"));
    // No node has been chosen yet, so the row starts unselected.
    EXPECT_FALSE(row->property("selected").toBool());

    // Tapping the row makes id 8 both the selected node and the current node id, then closes the
    // screen.
    ASSERT_TRUE(window->click(row));
    ASSERT_TRUE(env.global().selectedNode().has_value());
    EXPECT_EQ(env.global().selectedNode()->id, 8);
    EXPECT_EQ(env.global().currentNodeId(), 8);
    EXPECT_TRUE(waitUntil([&] { return screenClosed(); }));
}

TEST_F(NodeScreen, SelectedNodeRowIsShaded)
{
    const QList<NodeMode> nodes{node(1, QStringLiteral("甲"), QStringLiteral("hk"), 1), node(2, QStringLiteral("乙"), QStringLiteral("hk"), 1)};
    // Selected before open(), so the view must mark the row from the selection that already
    // exists.
    env.global().setSelectedNode(nodes.at(1));
    open(nodes);
    ASSERT_TRUE(waitUntil([&] { return rowNamed(QStringLiteral("乙")) != nullptr; }));
    EXPECT_FALSE(rowNamed(QStringLiteral("甲"))->property("selected").toBool());
    EXPECT_TRUE(rowNamed(QStringLiteral("乙"))->property("selected").toBool());
    // The selected row's shading has an alpha of 0.12, allowing for 0.005 of rounding.
    EXPECT_NEAR(rowNamed(QStringLiteral("乙"))->property("color").value<QColor>().alphaF(), 0.12, 0.005);
}

TEST_F(NodeScreen, BackButtonClosesTheScreenAndChangesNothing)
{
    open({node(7, QStringLiteral("美国 01"), QStringLiteral("us"), 4)});
    // Leaving by the back button returns to /home and leaves the selected node unset.
    ASSERT_TRUE(window->click(QStringLiteral("backButton")));
    EXPECT_TRUE(waitUntil([&] { return screenClosed(); }));
    EXPECT_FALSE(env.global().selectedNode().has_value());
}
