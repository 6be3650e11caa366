// The home screen against the stand-in account service and a stub core: the opening load, the
// texts, the connect button's rules, the error dialog and the proxy mode switch.
#include "accountharness.h"
#include "app/engine/runningstate.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/screens/home/homecontroller.h"
#include "screenharness.h"
#include "support/coro.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Link addresses the home screen reads from sysconfig. The link test expects them in the order
// user_ticket, affurl, user_download, user_buy, and the expired-plan test expects user_buy.
const QString kSysConfig = QStringLiteral(
    R"({"affurl":"https://vorta.example/aff","user_buy":"https://vorta.example/buy","user_ticket":"https://vorta.example/ticket",)"
    R"("user_tutorial":"https://vorta.example/tutorial","user_download":"https://vorta.example/download"})");

// The home screen as it opens after a login with `email`; waits for the opening load to end.
class Home {
public:
    // `storedNodeId`: the node chosen in an earlier run, as the preference store holds it.
    explicit Home(ScreenEnvironment &env, const QString &email = QStringLiteral("demo@vorta.example"),
                  std::optional<qint64> storedNodeId = std::nullopt)
        : m_env(env)
    {
        // Stored entries are cleared first, so a node id from an earlier case cannot leak in. The
        // requested id is then written straight to QSettings before the screen opens.
        resetStoredEntries();
        if (storedNodeId)
            QSettings(QStringLiteral("vorta"), QStringLiteral("vorta")).setValue(QStringLiteral("selectedNodeId"), *storedNodeId);
        auto &preferences = SharedPreferencesUtil::_singleton();
        // An empty email skips the login and leaves no token stored. Otherwise the token comes
        // from a real login against the account process and is empty if that login fails.
        if (!email.isEmpty())
            run(preferences.setString(QStringLiteral("token"), standin::token(email)));
        run(preferences.setString(QStringLiteral("sysconfig"), kSysConfig));
        run(preferences.setString(QStringLiteral("localUser"),
                                  QStringLiteral(R"({"email":"%1","password":"x","accessToken":"y"})").arg(email)));
        // Points the core API at this Home's CoreStub, so its request list records what the screen
        // sends.
        env.core().setApi(core.address(), QStringLiteral("core-secret"));

        controller = env.openScreen<HomeController>(QStringLiteral("/home"));
        controller->setSettleDelay(std::chrono::milliseconds(0));
        // loaded latches true the first time isLoading turns false and is never reset.
        QObject::connect(controller, &HomeController::isLoadingChanged, controller, [this] {
            if (!controller->isLoading())
                loaded = true;
        });
        window = std::make_unique<ScreenWindow>(QStringLiteral("screens/home/HomeView.qml"), controller);
        EXPECT_TRUE(window->loaded()) << window->errors().toStdString();
        // The opening load talks to the account process, which is why the limit here is 20
        // seconds.
        EXPECT_TRUE(waitUntil([this] { return loaded; }, std::chrono::seconds(20))) << "the opening load ends";
        window->settle(50);
    }

    // Dialogs of the opening load (the test program has no core to start) are not the test's concern.
    void forgetDialogs() { m_env.dialogs().shown.clear(); }

    QStringList pressConnect()
    {
        forgetDialogs();
        window->click(window->find(QStringLiteral("connectionTapArea")));
        // Waits at most 800 ms for a dialog. Cases that show none still return after that, with an
        // empty list.
        waitUntil([this] { return !m_env.dialogs().shown.isEmpty(); }, std::chrono::milliseconds(800));
        QStringList messages;
        for (const auto &shown : m_env.dialogs().shown)
            messages.append(shown.message);
        return messages;
    }

    // Declared before controller and window, so it is destroyed after them and keeps serving the
    // setApi address while they are torn down.
    CoreStub core;
    QPointer<HomeController> controller;
    std::unique_ptr<ScreenWindow> window;
    bool loaded = false;

private:
    ScreenEnvironment &m_env;
};

class HomeScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // url() starts the account process on first use. Injected rules are cleared both before
        // and after each test, so one test's failures never reach another.
        ASSERT_FALSE(standin::url().isEmpty()) << "the stand-in account service did not start";
        standin::clearInjections();
    }
    void TearDown() override { standin::clearInjections(); }

    ScreenEnvironment env;
};

}  // namespace

TEST_F(HomeScreen, ShowsTheAccountAddressAndVersion)
{
    Home home(env);
    ScreenWindow &view = *home.window;
    EXPECT_FALSE(view.find(QStringLiteral("homeLoading"))->isVisible());
    EXPECT_EQ(view.text(QStringLiteral("userName")), QStringLiteral("demo@vorta.example"));
    EXPECT_EQ(view.text(QStringLiteral("expiryText")), QStringLiteral("到期时间:2027-06-30 23:59:59"));
    EXPECT_EQ(view.text(QStringLiteral("trafficText")), QStringLiteral("用户流量:97.35GB"));
    // 9788 unless something else on this machine holds it: then the port the core moved to.
    const QString mixedPort = QString::number(env.config().clashCoreMixedPort());
    EXPECT_EQ(view.text(QStringLiteral("httpText")), QStringLiteral("http 127.0.0.1:") + mixedPort);
    EXPECT_EQ(view.text(QStringLiteral("socketText")), QStringLiteral("sock 127.0.0.1:") + mixedPort);
    EXPECT_EQ(view.text(QStringLiteral("versionText")), QStringLiteral("版本号:2.1.3"));
    // Each of the four link images is 60 by 60, and neighbouring images sit 90 apart in x.
    for (int i = 0; i < 4; ++i) {
        QQuickItem *image = view.find(QStringLiteral("linkImage%1").arg(i));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSizeF(60, 60));
    }
    EXPECT_EQ(view.find(QStringLiteral("linkImage1"))->x() - view.find(QStringLiteral("linkImage0"))->x(), 90)
        << "60 wide with a gap of 30";
    EXPECT_EQ(view.find(QStringLiteral("nodeButton"))->size(), QSizeF(200, 40));
}

TEST_F(HomeScreen, TextsWithoutAccountOrNode)
{
    // The account record never arrives.
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v4/userinfo"}, {"mode", "refuse"}, {"msg", "暂时不可用"}}));
    Home home(env);
    ScreenWindow &view = *home.window;
    EXPECT_EQ(view.text(QStringLiteral("expiryText")), QStringLiteral("到期时间:null"));
    EXPECT_EQ(view.text(QStringLiteral("trafficText")), QStringLiteral("用户流量:null"));

    struct Case {
        const char *what;
        std::optional<NodeMode> selected;
        QString label;
    };
    // named has both an id and a name. nameless has only an id, and its label falls back the same
    // way as when no node is selected.
    NodeMode named;
    named.id = 3;
    named.name = QStringLiteral("香港 03 | Shadowsocks");
    NodeMode nameless;
    nameless.id = 4;
    for (const Case &c : QList<Case>{{"no node", std::nullopt, QStringLiteral("未选择节点")},
                                     {"a node", named, QStringLiteral("香港 03 | Shadowsocks")},
                                     {"a node without name", nameless, QStringLiteral("未选择节点")}}) {
        SCOPED_TRACE(c.what);
        // The node is set directly on the global controller; no node list is consulted here.
        env.global().setSelectedNode(c.selected);
        view.settle(20);
        EXPECT_EQ(view.find(QStringLiteral("nodeButton"))->property("text").toString(), c.label);
    }
}

// Each case builds its own ScreenEnvironment and Home, so the stored id is read by a fresh run.
// Stored id 6 is found in the node list and shown by name, while 99 and -1 both give the fallback
// label.
TEST(HomeScreenNode, ANewRunShowsTheNodeChosenInTheLastOneWhileTheListStillHoldsIt)
{
    ASSERT_FALSE(standin::url().isEmpty());
    struct Case {
        const char *what;
        qint64 stored;
        QString label;
    };
    for (const Case &c : QList<Case>{{"a node of the list", 6, QStringLiteral("新加坡 01 | Shadowsocks")},
                                     {"a node the list no longer holds", 99, QStringLiteral("未选择节点")},
                                     {"a node without id", -1, QStringLiteral("未选择节点")}}) {
        SCOPED_TRACE(c.what);
        ScreenEnvironment env;
        Home home(env, QStringLiteral("demo@vorta.example"), c.stored);
        EXPECT_EQ(home.window->find(QStringLiteral("nodeButton"))->property("text").toString(), c.label);
        // Showing the remembered node does not connect to it: the current node id stays 0.
        EXPECT_EQ(env.global().currentNodeId(), 0) << "nothing is connected yet";
    }
}

TEST(HomeScreenButton, RefusesWhileItCannotConnect)
{
    ASSERT_FALSE(standin::url().isEmpty());
    struct Case {
        const char *what;
        QString email;
        std::function<void(ScreenEnvironment &, HomeController &)> arrange;
        QString dialog;
        QString status;  // the button's state afterwards
    };
    // Each case sets up a state in which pressing connect must be refused. It then checks the
    // dialog text, the button state, an unchanged errorCode and that the CoreStub received no new
    // request. The last case, already connecting, shows no dialog and stays connecting.
    const QList<Case> cases{
        {"a disabled account", QStringLiteral("disabled@vorta.example"), [](ScreenEnvironment &, HomeController &) {},
         QStringLiteral("账号禁用,请刷新账号状态或重启软件"), QStringLiteral("disconnected")},
        {"the service being installed", QStringLiteral("demo@vorta.example"),
         [](ScreenEnvironment &env, HomeController &) {
             // Waits until the service reports starting, so the press happens during installation.
             env.serviceController().requestServiceModeSwitch(true);
             waitUntil([&] { return env.serviceController().serviceStatus() == RunningState::starting; });
         },
         QStringLiteral("服务安装中,请等待"), QStringLiteral("disconnected")},
        {"the service being removed", QStringLiteral("demo@vorta.example"),
         [](ScreenEnvironment &env, HomeController &) {
             env.serviceController().requestServiceModeSwitch(false);
             // Waits until the service reports uninstall, so the press happens during removal.
             waitUntil([&] { return env.serviceController().serviceStatus() == RunningState::uninstall; });
         },
         QStringLiteral("服务卸载中,请等待"), QStringLiteral("disconnected")},
        {"TUN mode without the service", QStringLiteral("demo@vorta.example"),
         [](ScreenEnvironment &env, HomeController &) { run(env.global().TunProxySwitch(true)); },
         QStringLiteral("通过右上角安装服务来获取管理员权限"), QStringLiteral("disconnected")},
        {"a connection under way", QStringLiteral("demo@vorta.example"),
         [](ScreenEnvironment &, HomeController &home) { home.updateStatus(ConnectionStatus::connecting); },
         QString(), QStringLiteral("connecting")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScreenEnvironment env;
        Home home(env, c.email);
        c.arrange(env, *home.controller);
        // Both baselines are taken after arrange, so only changes caused by the press are counted.
        const qint64 codeBefore = env.global().errorCode();
        const int coreRequests = int(home.core.requests.size());

        const QStringList shown = home.pressConnect();
        EXPECT_EQ(shown, c.dialog.isEmpty() ? QStringList() : QStringList{c.dialog});
        EXPECT_EQ(home.controller->connectionStatusName(), c.status);
        EXPECT_EQ(env.global().errorCode(), codeBefore);
        EXPECT_EQ(home.core.requests.size(), coreRequests) << "nothing reached the core";
        // The animation file follows the button state: connecting.gif for the connecting case,
        // disconnected.gif for every other case.
        EXPECT_EQ(home.window->find(QStringLiteral("connectionAnimation"))->property("source").toUrl().fileName(),
                  c.status == QStringLiteral("connecting") ? QStringLiteral("connecting.gif") : QStringLiteral("disconnected.gif"));
    }
}

TEST(HomeScreenButton, DisconnectsEvenWhileTheAccountIsDisabled)
{
    ASSERT_FALSE(standin::url().isEmpty());
    ScreenEnvironment env;
    Home home(env, QStringLiteral("disabled@vorta.example"));
    // Forces a connected state on both the controller and the global controller, so the press
    // means disconnect.
    home.controller->updateStatus(ConnectionStatus::connected);
    env.global().setConnected(true);

    const QStringList shown = home.pressConnect();
    // The disabled-account refusal applies only to connecting. Disconnecting goes ahead and ends
    // with the disconnected status message.
    EXPECT_FALSE(shown.contains(QStringLiteral("账号禁用,请刷新账号状态或重启软件"))) << shown.join(' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return env.global().statusMessage() == QStringLiteral("已断开连接"); }))
        << env.global().statusMessage().toStdString();
    EXPECT_EQ(home.controller->connectionStatusName(), QStringLiteral("disconnected"));
    EXPECT_FALSE(env.global().connected());
}

TEST_F(HomeScreen, FailedNodeCheckKeepsTheButtonDisconnected)
{
    Home home(env);
    // The rule is injected after the opening load, so only the node check made on pressing fails.
    // The msg given here reappears inside the status text.
    ASSERT_TRUE(standin::inject({{"path", "/api/client/v2/authUser"}, {"mode", "refuse"}, {"msg", "没有可用节点"}}));
    // No node is selected, so the press must go through the node check that the rule makes fail.
    env.global().setSelectedNode(std::nullopt);
    home.pressConnect();
    EXPECT_TRUE(waitUntil([&] { return env.global().statusMessage() == QStringLiteral("验证失败,{没有可用节点}"); }));
    EXPECT_EQ(home.controller->connectionStatusName(), QStringLiteral("disconnected"));
    EXPECT_EQ(home.window->text(QStringLiteral("statusMessage")), QStringLiteral("验证失败,{没有可用节点}"));
}

TEST_F(HomeScreen, ExpiredPlanOffersThePurchasePage)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        ScreenEnvironment scoped;
        // One queued answer is used for the expired-plan dialog that the opening load shows.
        // Confirming opens the purchase link, and cancelling opens nothing.
        scoped.dialogs().answers = {confirm};
        Home home(scoped, QStringLiteral("expired@vorta.example"));
        ASSERT_TRUE(waitUntil([&] { return !scoped.dialogs().shown.isEmpty(); }));
        const NormalDialogRequest first = scoped.dialogs().shown.constFirst();
        EXPECT_FALSE(first.message.isEmpty());
        EXPECT_EQ(first.cancelLabel, QStringLiteral("取消"));
        EXPECT_EQ(first.confirmLabel, QStringLiteral("确认"));
        // Gives the answer time to take effect before the opened URLs are checked.
        spin(std::chrono::milliseconds(100));
        EXPECT_EQ(scoped.urls().opened,
                  confirm ? QList<QUrl>{QUrl(QStringLiteral("https://vorta.example/buy"))} : QList<QUrl>{});
    }
}

TEST_F(HomeScreen, ModeSegmentSendsTheModeEveryTime)
{
    Home home(env);
    ScreenWindow &view = *home.window;
    EXPECT_EQ(view.find(QStringLiteral("buttonSelect"))->property("selectedIndex").toInt(), 0);
    const QString globalLabel = view.find(QStringLiteral("buttonSelectSegment1"))->property("text").toString();
    EXPECT_FALSE(globalLabel.isEmpty());

    // Pressing the already selected segment again still sends a PATCH, so after the second press
    // the stub has recorded two.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(view.click(QStringLiteral("buttonSelectSegment1")));
        EXPECT_TRUE(waitUntil([&] { return home.core.requests.count("PATCH /configs") == press; }));
        EXPECT_EQ(env.global().proxyMode(), QStringLiteral("global"));
        EXPECT_EQ(view.find(QStringLiteral("buttonSelect"))->property("selectedIndex").toInt(), 1);
    }
}

TEST_F(HomeScreen, LinkImagesOpenTheirAddresses)
{
    Home home(env);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(home.window->click(QStringLiteral("linkImage%1").arg(i)));
    // The opened URLs follow image order: 0 ticket, 1 aff, 2 download, 3 buy.
    EXPECT_EQ(env.urls().opened, (QList<QUrl>{QUrl(QStringLiteral("https://vorta.example/ticket")),
                                             QUrl(QStringLiteral("https://vorta.example/aff")),
                                             QUrl(QStringLiteral("https://vorta.example/download")),
                                             QUrl(QStringLiteral("https://vorta.example/buy"))}));
}

TEST_F(HomeScreen, BarAndNodeButtonNavigate)
{
    Home home(env);
    ASSERT_TRUE(home.window->click(QStringLiteral("nodeButton")));
    ASSERT_TRUE(waitUntil([] { return Router::instance().current() == QStringLiteral("/node"); }));
    // back() pops the pushed route before the next button is clicked.
    Router::instance().back();
    ASSERT_TRUE(home.window->click(QStringLiteral("connectionsButton")));
    ASSERT_TRUE(waitUntil([] { return Router::instance().current() == QStringLiteral("/connect"); }));
    Router::instance().back();

    ASSERT_TRUE(home.window->click(QStringLiteral("logoutButton")));
    ASSERT_TRUE(waitUntil([] { return Router::instance().current() == QStringLiteral("/login"); }));
    // Logging out removes the stored token, so reading it back gives no value.
    EXPECT_FALSE(run(SharedPreferencesUtil::_singleton().getString(QStringLiteral("token"))).has_value());
}
