// The tray menu as data: which entries, in which order, with which labels, ticks and states.

#include "app/desktop/traymenu.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace vorta;
using Type = TrayMenuEntry::Type;
using Action = TrayMenuEntry::Action;

namespace {

const QLocale kChinese(QLocale::Chinese, QLocale::China);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

NodeMode node(std::optional<qint64> id, const QString &name)
{
    NodeMode n;
    n.id = id;
    n.name = name;
    return n;
}

TrayMenuState someState()
{
    TrayMenuState state;
    state.nodes = {node(7, QStringLiteral("香港 01")), node(9, QStringLiteral("日本 02"))};
    state.currentNodeId = 9;
    state.serviceApiPort = 9899;
    state.consoleEnabled = true;
    return state;
}

QStringList labels(const QList<TrayMenuEntry> &menu)
{
    QStringList out;
    for (const auto &entry : menu)
        out << entry.label;
    return out;
}

// Entries by position, as the menu lays them out.
enum Index { Show, Sep1, Nodes, SystemProxy, AllowLan, Tun, Service, Copy, Sep2, Port, Console, Exit, Count };

}  // namespace

TEST(TrayMenu, HasEveryEntryInOrderWithItsTypeAndAction)
{
    const auto menu = buildTrayMenu(someState(), kChinese);
    ASSERT_EQ(menu.size(), Count);
    const QList<std::pair<Type, Action>> expected{
        {Type::Checkbox, Action::Show},
        {Type::Separator, Action::None},
        {Type::Submenu, Action::None},
        {Type::Checkbox, Action::SetAsSystemProxy},
        {Type::Checkbox, Action::AllowLan},
        {Type::Checkbox, Action::SetAsTunProxy},
        {Type::Checkbox, Action::ServiceModeSwitch},
        {Type::Submenu, Action::None},
        {Type::Separator, Action::None},
        {Type::Normal, Action::None},
        {Type::Checkbox, Action::Console},
        {Type::Normal, Action::Exit},
    };
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(menu[i].type, expected[i].first) << i;
        EXPECT_EQ(menu[i].action, expected[i].second) << i;
    }
    EXPECT_EQ(labels(menu[Copy].submenu), (QStringList{"bash", "cmd", "powershell"}));
    for (const auto &shell : menu[Copy].submenu) {
        EXPECT_EQ(shell.action, Action::CopyCommandLineProxy);
        EXPECT_FALSE(shell.disabled);
    }
    EXPECT_EQ(menu[Port].label, QStringLiteral("服务端口:9899"));
    EXPECT_TRUE(menu[Port].disabled);
}

TEST(TrayMenu, LabelsComeFromTheTextTableByLocale)
{
    EXPECT_EQ(labels(buildTrayMenu(someState(), kChinese)),
              (QStringList{"显示", "", "策略组", "设置为系统代理", "允许局域网连接", "网卡模式", "安装服务", "复制命令行代理", "",
                           "服务端口:9899", "显示控制台", "退出"}));
    EXPECT_EQ(labels(buildTrayMenu(someState(), kEnglish)),
              (QStringList{"Show", "", "Policy Group", "Set as system proxy", "Allow LAN", "tunProxy", "install Service",
                           "Copy command line proxy", "", "Service port: 9899", "Show console", "Exit"}));
}

TEST(TrayMenu, ConnectionLocksTunAndServiceAndUnlocksTheCopyCommands)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        TrayMenuState state = someState();
        state.connected = connected;
        const auto menu = buildTrayMenu(state, kChinese);
        EXPECT_EQ(menu[Tun].disabled, connected);
        EXPECT_EQ(menu[Service].disabled, connected);
        EXPECT_EQ(menu[Copy].disabled, !connected);
        EXPECT_FALSE(menu[Show].disabled);
        EXPECT_FALSE(menu[Nodes].disabled);
        EXPECT_FALSE(menu[SystemProxy].disabled);
        EXPECT_FALSE(menu[AllowLan].disabled);
        EXPECT_FALSE(menu[Exit].disabled);
    }
}

TEST(TrayMenu, ServiceEntryNamesWhatAClickWouldDo)
{
    struct Case {
        bool enabled;
        QLocale locale;
        const char *label;
    };
    const Case cases[] = {
        {false, kChinese, "安装服务"},
        {true, kChinese, "卸载服务"},
        {false, kEnglish, "install Service"},
        {true, kEnglish, "uninstall Service"},
    };
    for (const auto &c : cases) {
        TrayMenuState state = someState();
        state.serviceEnabled = c.enabled;
        const auto entry = buildTrayMenu(state, c.locale)[Service];
        EXPECT_EQ(entry.label, QString::fromUtf8(c.label));
        EXPECT_EQ(entry.checked, c.enabled) << c.label;
    }
}

TEST(TrayMenu, TicksFollowTheState)
{
    TrayMenuState state = someState();
    EXPECT_FALSE(buildTrayMenu(state)[Show].checked);
    EXPECT_FALSE(buildTrayMenu(state)[SystemProxy].checked);
    EXPECT_FALSE(buildTrayMenu(state)[AllowLan].checked);
    EXPECT_FALSE(buildTrayMenu(state)[Tun].checked);
    EXPECT_FALSE(buildTrayMenu(state)[Console].checked);
    state.windowVisible = state.systemProxyOn = state.allowLan = state.tunChecked = state.consoleShown = true;
    const auto menu = buildTrayMenu(state);
    EXPECT_TRUE(menu[Show].checked);
    EXPECT_TRUE(menu[SystemProxy].checked);
    EXPECT_TRUE(menu[AllowLan].checked);
    EXPECT_TRUE(menu[Tun].checked);
    EXPECT_TRUE(menu[Console].checked);
}

TEST(TrayMenu, NodeSubmenuListsTheNodesAndTicksTheCurrentOne)
{
    TrayMenuState state = someState();
    state.nodes << node(std::nullopt, QStringLiteral("无编号"));
    state.currentNodeId = 9;
    const auto nodes = buildTrayMenu(state)[Nodes].submenu;
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(labels(nodes), (QStringList{"香港 01", "日本 02", "无编号"}));
    EXPECT_FALSE(nodes[0].checked);
    EXPECT_TRUE(nodes[1].checked);
    EXPECT_FALSE(nodes[2].checked);
    for (const auto &entry : nodes) {
        EXPECT_EQ(entry.type, Type::Checkbox);
        EXPECT_EQ(entry.action, Action::ProxieItem);
        EXPECT_FALSE(entry.disabled);
        ASSERT_TRUE(entry.node.has_value());
    }
    EXPECT_EQ(nodes[1].node->id, 9);

    // Nothing selected yet: currentNodeId is 0, and a node without id is not taken for it.
    state.currentNodeId = 0;
    const auto unselected = buildTrayMenu(state)[Nodes].submenu;
    for (const auto &entry : unselected)
        EXPECT_FALSE(entry.checked) << entry.label.toStdString();

    state.nodes.clear();
    EXPECT_TRUE(buildTrayMenu(state)[Nodes].submenu.isEmpty());
}

TEST(TrayMenu, ConsoleEntryIsDisabledUntilEnabled)
{
    TrayMenuState state = someState();
    state.consoleEnabled = false;
    state.consoleShown = true;
    const auto entry = buildTrayMenu(state)[Console];
    EXPECT_TRUE(entry.disabled);
    EXPECT_EQ(entry.action, Action::None);
    EXPECT_EQ(entry.label, QStringLiteral("显示控制台"));
}
