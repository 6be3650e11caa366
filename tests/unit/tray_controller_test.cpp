// The tray controller against recording stand-ins: the icon, the menu built from the live state,
// the clicks on the icon, and what each menu entry does.

#include "desktopfixture.h"

#include "app/desktop/trayicon.h"
#include "app/platform/console/methodchannels.h"
#include "app/platform/console/methodchannelzobasehelp.h"
#include "support/coro.h"
#include "support/testpaths.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;
using Action = TrayMenuEntry::Action;

namespace {

// Builds a NodeMode with only id and name set, which is all the menu tests read.
NodeMode node(qint64 id, const QString &name)
{
    NodeMode n;
    n.id = id;
    n.name = name;
    return n;
}

// Runs the TrayController against the DesktopFixture's recording tray, window and proxy services.
class TrayControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Node switches go to a closed port: no core answers.
        env.core().setApi(QStringLiteral("127.0.0.1:%1").arg(freePort()), QString());
    }

    // Looks up an entry by action in a freshly built menu, so the entry reflects the state at call
    // time. A missing action fails the test and returns a default entry.
    TrayMenuEntry entryFor(Action action)
    {
        for (const auto &entry : env.trayController().buildMenu())
            if (entry.action == action)
                return entry;
        ADD_FAILURE() << "no entry with that action";
        return {};
    }

    // Runs the click to completion, so its effects can be checked on the next line.
    void click(TrayMenuEntry entry) { run(env.trayController().handleClick(std::move(entry))); }

    DesktopFixture env;
};

}  // namespace

TEST_F(TrayControllerTest, MenuReflectsTheClientStateWhenBuilt)
{
    GlobalController &global = env.global();
    global.setNodes({node(1, QStringLiteral("A")), node(2, QStringLiteral("B"))});
    global.setCurrentNodeId(2);
    global.setConnected(true);

    // currentState gathers the menu's inputs from the controllers at the moment of the call.
    const TrayMenuState state = env.trayController().currentState();
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.nodes.size(), 2);
    EXPECT_EQ(state.currentNodeId, 2);
    EXPECT_EQ(state.serviceApiPort, 9899);
    EXPECT_FALSE(state.windowVisible);
    EXPECT_TRUE(state.consoleEnabled) << "the console entry works from the start";

    run(env.windowController().showWindow());
    EXPECT_TRUE(env.trayController().currentState().windowVisible);
    // A minimised window is still "visible" to the desktop, but "show" must bring it back.
    env.windowController().onWindowEvent(QStringLiteral("minimize"));
    // After a minimize event the window counts as not visible, so the Show entry will offer to
    // bring it back.
    EXPECT_FALSE(env.trayController().currentState().windowVisible);
}

TEST_F(TrayControllerTest, IconFollowsTheConnectionAndTheMenuBar)
{
    run(env.trayController().initTray());
    // The icon path carries the connection state and the tray's dark flag: here not connected and
    // light.
    EXPECT_EQ(env.tray->icons.last(), QStringLiteral("assets/images/tray/tray-light.png"));
    EXPECT_EQ(env.tray->toolTip, QStringLiteral("Vorta"));
    EXPECT_FALSE(env.tray->items.isEmpty()) << "the first menu is built at start";

    // A change of connection updates the icon at once, while a change of the dark flag takes
    // effect only through refreshIcon.
    env.global().setConnected(true);
    EXPECT_EQ(env.tray->icons.last(), QStringLiteral("assets/images/tray/tray-connected-light.png"));
    env.tray->dark = true;
    env.trayController().refreshIcon();
    EXPECT_EQ(env.tray->icons.last(), QStringLiteral("assets/images/tray/tray-connected-dark.png"));
    env.global().setConnected(false);
    EXPECT_EQ(env.tray->icons.last(), QStringLiteral("assets/images/tray/tray-dark.png"));

    // Both paths returned by trayIconPath must exist as files under the source directory.
    for (const QString &path : {trayIconPath(false, false), trayIconPath(true, true)})
        EXPECT_TRUE(QFile::exists(sourceDir() + QLatin1Char('/') + path)) << path.toStdString();
}

TEST_F(TrayControllerTest, RightClickRebuildsTheMenuAndHoldsMenuOpenWhileItIsUp)
{
    TrayController &tray = env.trayController();
    run(tray.initTray());
    // Index 5 is the TUN entry in the built menu, and the tests below rely on that position.
    ASSERT_FALSE(env.tray->items[5].disabled) << "TUN can be switched while not connected";

    env.global().setConnected(true);
    // The tray keeps the item list as it was built; only a right click rebuilds it.
    EXPECT_FALSE(env.tray->items[5].disabled) << "the menu is a snapshot until the next right click";

    bool openDuringPopUp = false;
    bool tunLockedDuringPopUp = false;
    // Called from inside the pop-up, so it records the menu state while the menu is shown.
    env.tray->duringPopUp = [&] {
        openDuringPopUp = tray.menuOpen();
        tunLockedDuringPopUp = env.tray->items[5].disabled;
    };
    emit env.tray->rightMouseDown();
    // Waits for the single pop-up to finish and for menuOpen to fall back to false.
    ASSERT_TRUE(waitUntil([&] { return env.tray->popUps == 1 && !tray.menuOpen(); }));
    EXPECT_TRUE(openDuringPopUp);
    // The menu rebuilt on right click disables the TUN entry while connected.
    EXPECT_TRUE(tunLockedDuringPopUp);
}

TEST_F(TrayControllerTest, LeftClickShowsTheWindow)
{
    run(env.trayController().initTray());
    emit env.tray->mouseDown();
    EXPECT_TRUE(env.window->visible);
    EXPECT_TRUE(env.window->calls.contains(QStringLiteral("focus")));
    EXPECT_TRUE(env.windowController().windowVisible());

    // After dispose, tray clicks must be ignored; the window is hidden first so that a wrongly
    // handled left click would show up.
    env.trayController().dispose();
    run(env.windowController().hideWindow());
    emit env.tray->mouseDown();
    EXPECT_FALSE(env.window->visible) << "no tray events after dispose";
}

TEST_F(TrayControllerTest, MenuEntriesCarryTheirActionsToTheTrayService)
{
    run(env.trayController().initTray());
    // The TUN entry: a click in the tray's own menu runs the action with the entry as built.
    ASSERT_TRUE(env.tray->items[5].onClick);
    // The entry is passed to its own callback, as the tray's native menu does.
    env.tray->items[5].onClick(env.tray->items[5]);
    EXPECT_TRUE(waitUntil([&] { return env.trayController().tunChecked(); }));
    // Index 2 holds the node sub-menu and index 9 the port entry; neither has a callback.
    EXPECT_FALSE(env.tray->items[2].onClick) << "a sub-menu has no action of its own";
    EXPECT_FALSE(env.tray->items[9].onClick) << "the port entry does nothing";
}

TEST_F(TrayControllerTest, ShowEntryTogglesTheWindow)
{
    click(entryFor(Action::Show));
    EXPECT_TRUE(env.window->visible);
    EXPECT_TRUE(env.windowController().windowVisible());
    // The menu is rebuilt so the Show entry carries its new tick; clicking a ticked Show hides the
    // window again.
    const TrayMenuEntry shown = entryFor(Action::Show);
    EXPECT_TRUE(shown.checked);
    click(shown);
    EXPECT_FALSE(env.window->visible);
    EXPECT_FALSE(env.windowController().windowVisible());
}

TEST_F(TrayControllerTest, NodeEntrySelectsTheNode)
{
    env.global().setNodes({node(1, QStringLiteral("A")), node(2, QStringLiteral("B"))});
    // Sub-menu items follow the order given to setNodes, so index 1 is node B.
    const auto nodes = env.trayController().buildMenu()[2].submenu;
    ASSERT_EQ(nodes.size(), 2);
    click(nodes[1]);
    EXPECT_EQ(env.global().currentNodeId(), 2);
    ASSERT_TRUE(env.global().selectedNode().has_value());
    EXPECT_EQ(env.global().selectedNode()->name, QStringLiteral("B"));
    // The rebuilt menu ticks the node that was selected.
    EXPECT_TRUE(env.trayController().buildMenu()[2].submenu[1].checked);
}

TEST_F(TrayControllerTest, SystemProxyEntrySwitchesToTheOppositeOfItsTick)
{
    // Unticked, the click sets the http, https and socks proxies to the same address; ticked, it
    // issues a single clean.
    click(entryFor(Action::SetAsSystemProxy));
    EXPECT_EQ(env.proxyCalls, (QStringList{"set http 127.0.0.1:9788", "set https 127.0.0.1:9788", "set socks 127.0.0.1:9788"}));
    EXPECT_TRUE(env.global().systemProxyOn()) << env.global().statusMessage().toStdString();

    env.proxyCalls.clear();
    const TrayMenuEntry ticked = entryFor(Action::SetAsSystemProxy);
    ASSERT_TRUE(ticked.checked);
    click(ticked);
    EXPECT_EQ(env.proxyCalls, QStringList{"clean"});
    EXPECT_FALSE(env.global().systemProxyOn());
}

TEST_F(TrayControllerTest, TunEntryFlipsItsTickAndTheRouteMode)
{
    // Each click flips the tick and switches the route mode between "tun" and "sys".
    click(entryFor(Action::SetAsTunProxy));
    EXPECT_TRUE(env.trayController().tunChecked());
    EXPECT_EQ(env.global().routeMode(), QStringLiteral("tun"));
    click(entryFor(Action::SetAsTunProxy));
    EXPECT_FALSE(env.trayController().tunChecked());
    EXPECT_EQ(env.global().routeMode(), QStringLiteral("sys"));
}

TEST_F(TrayControllerTest, ServiceEntryInstallsOrRemovesByItsTick)
{
    // The service configuration is loaded first, so the entry can run its install step.
    run(env.service().initConfig());
    TrayMenuEntry entry = entryFor(Action::ServiceModeSwitch);
    ASSERT_FALSE(entry.checked);
    click(entry);
    // Install and uninstall each go through exactly one administrator run; the entry's tick
    // decides which one.
    ASSERT_EQ(env.adminRuns.size(), 1);
    EXPECT_TRUE(env.adminRuns[0].contains(QStringLiteral("install")));

    entry.checked = true;  // as built while the service is on
    click(entry);
    ASSERT_EQ(env.adminRuns.size(), 2);
    EXPECT_EQ(env.adminRuns[1], ServiceController::uninstallArguments());
}

TEST_F(TrayControllerTest, ExitEntryRunsTheExitSequence)
{
    bool finished = false;
    // exitFinished comes last; by then the tray and window must be destroyed and the proxy
    // cleaned.
    QObject::connect(&env.global(), &GlobalController::exitFinished, [&] { finished = true; });
    click(entryFor(Action::Exit));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(env.tray->destroyed);
    EXPECT_TRUE(env.window->calls.contains(QStringLiteral("destroy")));
    EXPECT_TRUE(env.proxyCalls.contains(QStringLiteral("clean"))) << "the system proxy goes off on the way out";
}

// ---- the console entry ----

namespace {
// Records each method name sent over the channel and answers every call with an empty QVariant.
class RecordingConsole final : public MethodChannelHandler {
public:
    QCoro::Task<Result<QVariant>> invokeMethod(QString method, QVariant) override
    {
        calls << method;
        co_return QVariant();
    }
    QStringList calls;
};
}  // namespace

TEST_F(TrayControllerTest, ConsoleEntryShowsAndHidesTheConsoleThroughItsChannel)
{
    auto console = std::make_shared<RecordingConsole>();
    // Registering a handler under zo_base_help gives the console entry a native side to talk to.
    MethodChannels::instance().registerNative(QStringLiteral("zo_base_help"), console);
    run(env.trayController().initTray());

    click(entryFor(Action::Console));
    EXPECT_TRUE(env.trayController().consoleShown());
    const TrayMenuEntry ticked = entryFor(Action::Console);
    EXPECT_TRUE(ticked.checked);
    click(ticked);
    EXPECT_FALSE(env.trayController().consoleShown());
    EXPECT_EQ(console->calls, (QStringList{"showConsole", "hideConsole"}));

    // The user closes the console window itself: the tick follows.
    click(entryFor(Action::Console));
    ASSERT_TRUE(env.trayController().consoleShown());
    // A consoleClosed message from the native side clears the tick without setting an error.
    MethodChannels::instance().sendToApp(QStringLiteral("zo_base_help"), QStringLiteral("consoleClosed"));
    EXPECT_FALSE(env.trayController().consoleShown());
    EXPECT_TRUE(env.global().errorMessage().isEmpty());
}

TEST_F(TrayControllerTest, ConsoleWithoutNativeSideReportsTheErrorAndStaysUnticked)
{
    run(env.trayController().initTray());
    // With no handler registered the click fails: the tick stays off, and the error names both the
    // exception and the channel.
    click(entryFor(Action::Console));
    EXPECT_FALSE(env.trayController().consoleShown());
    EXPECT_TRUE(env.global().errorMessage().contains(QStringLiteral("MissingPluginException")))
        << env.global().errorMessage().toStdString();
    EXPECT_TRUE(env.global().errorMessage().contains(QStringLiteral("zo_base_help")));
}
