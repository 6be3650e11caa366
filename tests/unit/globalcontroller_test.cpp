/*
 * Exercises GlobalController's automatic node choice, what it remembers when a node is selected,
 * and how API errors become the message and code shown to the user. findNodeWithMinUsers is called
 * statically on a plain node list. Selection and errors go through an instance inside a temporary
 * home, and the selected id is read back from QSettings.
 */
#include "app/connection/globalcontroller.h"

#include "support/temphome.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace vorta;

namespace {
// Builds a node with only id, name, country and online count set. The country defaults to
// lower-case "hk", the only code the choice accepts.
NodeMode hkNode(qint64 id, const QString &name, std::optional<qint64> users, const QString &country = QStringLiteral("hk"))
{
    NodeMode node;
    node.id = id;
    node.name = name;
    node.countryCode = country;
    node.onlineUsers = users;
    return node;
}
}  // namespace

// Only nodes whose country code is exactly "hk" take part. The one with the fewest onlineUsers
// wins, and a tie goes to the later node, so A 12, B 7, C 7 picks C. An hk node without an
// onlineUsers count fails the whole choice instead of being passed over, as does a list with no hk
// node at all.
TEST(GlobalControllerChoice, LeastUsedHongKongNodeWithTiesGoingToTheLaterNode)
{
    struct Case {
        const char *what;
        QList<NodeMode> nodes;
        std::optional<QString> expected;  // none: the choice fails
    };
    const std::vector<Case> cases = {
        {"A 12, B 7, C 7 picks C",
         {hkNode(1, "A", 12), hkNode(2, "B", 7), hkNode(3, "C", 7)}, QStringLiteral("C")},
        {"only the hk nodes count", {hkNode(1, "JP", 1, "jp"), hkNode(2, "HK", 9)}, QStringLiteral("HK")},
        {"country code is case-sensitive", {hkNode(1, "X", 1, "HK")}, std::nullopt},
        {"no hk node fails", {hkNode(1, "US", 3, "us")}, std::nullopt},
        {"a missing onlineUsers fails", {hkNode(1, "A", 5), hkNode(2, "B", std::nullopt)}, std::nullopt},
        {"empty list fails", {}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto chosen = GlobalController::findNodeWithMinUsers(c.nodes);
        // An expected name means the result must be ok and carry that node; no expected name means
        // the result must be an error.
        if (c.expected) {
            ASSERT_TRUE(chosen.ok()) << c.what;
            EXPECT_EQ(chosen.value().name, *c.expected) << c.what;
        } else {
            EXPECT_FALSE(chosen.ok()) << c.what;
        }
    }
}

TEST(GlobalControllerChoice, SelectingANodeWithoutIdStoresMinusOne)
{
    test::TempHome home;
    GlobalController global;
    global.setNodes({hkNode(7, "Seven", 3)});

    // A default NodeMode has no id. Selecting it makes currentNodeId report 0 while the saved
    // setting holds -1, and the node is still kept as the selection.
    NodeMode anonymous;
    anonymous.name = QStringLiteral("no id");
    global.selectNode(anonymous);
    EXPECT_EQ(global.currentNodeId(), 0);
    ASSERT_TRUE(global.selectedNode().has_value());
    EXPECT_EQ(global.selectedNode()->name, QStringLiteral("no id"));
    EXPECT_EQ(QSettings(QStringLiteral("vorta"), QStringLiteral("vorta")).value(QStringLiteral("selectedNodeId")).toLongLong(), -1);

    // Selecting a node that has an id stores that same id both in the controller and in the
    // setting.
    global.selectNode(global.nodes().first());
    EXPECT_EQ(global.currentNodeId(), 7);
    EXPECT_EQ(QSettings(QStringLiteral("vorta"), QStringLiteral("vorta")).value(QStringLiteral("selectedNodeId")).toLongLong(), 7);
    EXPECT_EQ(global.selectedNode()->id, 7);
}

TEST(GlobalControllerErrors, ApiErrorsAndPlainTextsReachTheOneShotChannel)
{
    test::TempHome home;
    GlobalController global;

    // An app error with a code sets both the message and the code, here 445.
    global.handleApiError(Error::app(QStringLiteral("套餐已过期"), 445));
    EXPECT_EQ(global.errorMessage(), QStringLiteral("套餐已过期"));
    EXPECT_EQ(global.errorCode(), 445);

    global.clearErrorMessage();
    // A plain text replaces only the message, so the code stays at 445. An app error without a
    // code then resets the code to -1.
    global.handleApiError(QStringLiteral("plain text"));
    EXPECT_EQ(global.errorMessage(), QStringLiteral("plain text"));
    EXPECT_EQ(global.errorCode(), 445) << "a plain text leaves the code alone";

    global.handleApiError(Error::app(QStringLiteral("no code")));
    EXPECT_EQ(global.errorCode(), -1);

    // An unexpected failure's own words are for the log; the user is told what to do.
    global.handleApiError(Error::general(QStringLiteral("boom")));
    EXPECT_EQ(global.errorMessage(), QStringLiteral("发生意外错误，请重启 Vorta（详细信息见日志）"));
    global.handleApiError(Error::general(QStringLiteral("内核加载配置失败: Unauthorized (HTTP 401)"))
                              .said(QStringLiteral("代理内核没有接受配置，请重启 Vorta")));
    EXPECT_EQ(global.errorMessage(), QStringLiteral("代理内核没有接受配置，请重启 Vorta"));
}
