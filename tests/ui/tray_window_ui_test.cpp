// The desktop half of the tray, the window and the console: the Qt tray menu built from the
// controller's entries, the quit shortcut reaching a real window, and the console window.

#include "unit/desktopfixture.h"

#include "app/desktop/traycontroller.h"
#include "app/desktop/hardwarekeyboard.h"
#include "app/platform/console/methodchannels.h"
#include "app/desktop/ui/qttrayservice.h"
#include "app/desktop/ui/qtwindowservice.h"
#include "app/desktop/ui/myappstate.h"
#include "app/desktop/ui/consolewindow.h"
#include "app/desktop/ui/runnerplugins.h"
#include "app/desktop/ui/zobasehelpplugin.h"
#include "app/base/logger.h"
#include "support/coro.h"
#include "support/testpaths.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Only id and name are set; the other fields keep their defaults.
NodeMode node(qint64 id, const QString &name)
{
    NodeMode n;
    n.id = id;
    n.name = name;
    return n;
}

// The fixture with Qt's own tray service in place of the recording one.
class QtTrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is kept before ownership moves to PlatformServices, so tests can reach the
        // QMenu the service builds.
        auto service = std::make_unique<QtTrayService>();
        qtTray = service.get();
        PlatformServices::setTray(std::move(service));
        // env.tray is cleared because the tray in PlatformServices is no longer the fixture's.
        env.tray = nullptr;
        // A free port with nothing listening, so requests to the core fail at once.
        env.core().setApi(QStringLiteral("127.0.0.1:%1").arg(freePort()), QString());
        env.global().setNodes({node(1, QStringLiteral("香港 01")), node(2, QStringLiteral("日本 02")),
                               node(3, QStringLiteral("新加坡 03"))});
        // Node 2 is current, so in the node sub-menu the second of the three actions is the
        // checked one.
        env.global().setCurrentNodeId(2);
    }

    QList<QAction *> actions(QMenu *menu) { return menu->actions(); }

    DesktopFixture env;
    QtTrayService *qtTray = nullptr;
};

// The menu and, when one is open, its sub-menu, drawn where they stand on the screen.
QImage grabMenus(QMenu *menu, QMenu *submenu)
{
    // Area covering both menus: a menu at (40,40) sized 200x300 and a sub-menu at (240,80) sized
    // 180x100 give (40,40) sized 380x300, and the sub-menu is drawn at offset (200,40).
    QRect area = menu->geometry();
    if (submenu && submenu->isVisible())
        area = area.united(submenu->geometry());
    QImage canvas(area.size(), QImage::Format_ARGB32);
    // Filled first, so any part of the area that neither menu covers has a solid background.
    canvas.fill(QColor(0x44, 0x4b, 0x55));
    QPainter painter(&canvas);
    painter.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
    if (submenu && submenu->isVisible())
        painter.drawPixmap(submenu->geometry().topLeft() - area.topLeft(), submenu->grab());
    return canvas;
}

}  // namespace

TEST_F(QtTrayTest, MenuShowsTheEntriesAsCheckableActions)
{
    run(env.trayController().initTray());
    QMenu *menu = qtTray->menu();
    const QList<QAction *> all = actions(menu);
    // Twelve actions, separators and sub-menu holders included; the indices below rely on this
    // order.
    ASSERT_EQ(all.size(), 12);

    EXPECT_EQ(all[0]->text(), env.trayController().menu()[0].label);
    EXPECT_TRUE(all[0]->isCheckable());
    EXPECT_TRUE(all[1]->isSeparator());
    ASSERT_NE(all[2]->menu(), nullptr);
    const QList<QAction *> nodes = all[2]->menu()->actions();
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_FALSE(nodes[0]->isChecked());
    EXPECT_TRUE(nodes[1]->isChecked());
    EXPECT_TRUE(nodes[1]->isCheckable());
    // Index 5 is the TUN entry, 7 holds the three copy commands, 9 the port line and 10 the
    // console.
    EXPECT_TRUE(all[5]->isEnabled()) << "TUN while not connected";
    EXPECT_FALSE(all[7]->isEnabled()) << "copy commands while not connected";
    EXPECT_EQ(all[7]->menu()->actions().size(), 3);
    EXPECT_FALSE(all[9]->isEnabled()) << "the port is information only";
    EXPECT_TRUE(all[10]->isEnabled()) << "the console entry works from the start";

    // Clicking an entry in Qt's menu runs the controller's action.
    all[5]->trigger();
    EXPECT_TRUE(waitUntil([&] { return env.trayController().tunChecked(); }));
    nodes[0]->trigger();
    EXPECT_TRUE(waitUntil([&] { return env.global().currentNodeId() == 1; }));
}

// Renders the open tray menu in both languages; with VORTA_SCREENSHOT_DIR set (scripts/tray-screenshots.sh
// runs this under Xvfb) the pictures are written there.
TEST_F(QtTrayTest, OpenMenuRendersInBothLanguages)
{
    run(env.trayController().initTray());
    run(env.windowController().showWindow());
    env.global().setConnected(true);
    const QString folder = qEnvironmentVariable("VORTA_SCREENSHOT_DIR");
    for (const char *name : {"zh_CN", "en_US"}) {
        const QLocale locale{QString::fromLatin1(name)};
        // The menu is rebuilt for each locale from the controller's entries before it pops up.
        qtTray->setContextMenu(env.trayController().toServiceItems(env.trayController().buildMenu(locale)));
        QMenu *menu = qtTray->menu();
        menu->popup(QPoint(40, 40));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        // Open the node list so that the picture shows the ticked current node.
        QAction *nodes = menu->actions()[2];
        menu->setActiveAction(nodes);
        QMenu *submenu = nodes->menu();
        // The result is ignored: if the sub-menu never opens, grabMenus draws the main menu alone.
        waitUntil([&] { return submenu->isVisible(); }, std::chrono::milliseconds(2000));
        spin(std::chrono::milliseconds(100));

        const QImage picture = grabMenus(menu, submenu);
        EXPECT_GE(picture.height(), 11 * 12) << name;
        EXPECT_GE(picture.width(), 100) << name;
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // Files are named tray-zh_CN.png and tray-en_US.png.
            EXPECT_TRUE(picture.save(folder + QStringLiteral("/tray-%1.png").arg(QLatin1String(name)))) << name;
        }
        menu->hide();
        spin(std::chrono::milliseconds(50));
    }
}

TEST(WindowShortcut, CtrlQOnTheWindowHidesItAndQAloneDoesNot)
{
    DesktopFixture env;
    auto windowService = std::make_unique<QtWindowService>();
    QtWindowService *service = windowService.get();
    PlatformServices::setWindow(std::move(windowService));
    // With prevent-close set, a close is reported to the window controller instead of closing the
    // window.
    service->setPreventClose(true);
    registerRunnerPlugins();

    QWindow window;
    window.resize(200, 200);
    service->attachWindow(&window);
    run(env.windowController().initWindow());
    run(env.windowController().showWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Q alone, or with Alt or Shift, must not hide the window; the 50 ms spin gives any handler
    // time to act.
    QTest::keyClick(&window, Qt::Key_Q);
    QTest::keyClick(&window, Qt::Key_Q, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ShiftModifier);
    spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(window.isVisible());

    // Only the Control modifier hides it, and the controller's windowVisible follows.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_FALSE(env.windowController().windowVisible());

    // The close button goes the same way: the window hides and is not destroyed.
    run(env.windowController().showWindow());
    ASSERT_TRUE(window.isVisible());
    window.close();
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    // A non-null handle shows that the platform window still exists after the close.
    EXPECT_NE(window.handle(), nullptr);

    unregisterRunnerPlugins();
}

TEST(WindowVisibility, BecomingVisibleRebuildsTheViewShortlyAfter)
{
    DesktopFixture env;
    MyAppState &state = MyAppState::instance();
    // The real window controller is the object MyAppState watches for visibility here.
    state.listenShow(&env.windowController());
    const int before = state.generation();

    run(env.windowController().showWindow());
    EXPECT_EQ(state.generation(), before) << "not at once";
    EXPECT_TRUE(waitUntil([&] { return state.generation() == before + 1; }, std::chrono::seconds(2)));

    run(env.windowController().hideWindow());
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(state.generation(), before + 1) << "hiding rebuilds nothing";
    state.listenShow(nullptr);
}

TEST(ConsolePlugin, ShowsTheLogLinesLiveAndReportsWhenTheUserClosesIt)
{
    DesktopFixture env;
    registerRunnerPlugins();
    run(env.trayController().initTray());
    // Logged before the console exists, to check that the window shows earlier lines as well as
    // new ones.
    log().debug(QStringLiteral("written before the console opened"));

    TrayMenuEntry console;
    // The last Console entry in the menu wins; with none, handleClick gets a default-constructed
    // entry.
    for (const auto &entry : env.trayController().buildMenu())
        if (entry.action == TrayMenuEntry::Action::Console)
            console = entry;
    run(env.trayController().handleClick(console));
    ASSERT_TRUE(env.trayController().consoleShown());
    EXPECT_TRUE(env.global().errorMessage().isEmpty()) << env.global().errorMessage().toStdString();

    // The console window belongs to the zo_base_help native plugin, looked up through
    // MethodChannels and cast to its concrete type.
    auto plugin = std::dynamic_pointer_cast<ZoBaseHelpPlugin>(MethodChannels::instance().native(QStringLiteral("zo_base_help")));
    ASSERT_NE(plugin, nullptr);
    ConsoleWindow *window = plugin->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->text().contains(QStringLiteral("written before the console opened")));

    log().debug(QStringLiteral("written after the console opened"));
    // Lines reach the window in the logger's key=value form, with the message quoted after msg=.
    EXPECT_TRUE(window->text().contains(QStringLiteral("msg=\"written after the console opened\"")))
        << window->text().toStdString();

    window->close();
    EXPECT_FALSE(window->isVisible());
    // Closing the window directly, not through the tray, still clears the tray's console tick.
    EXPECT_FALSE(env.trayController().consoleShown()) << "the tick follows a console closed by the user";

    unregisterRunnerPlugins();
    // After unregistering, the channel no longer holds that native plugin.
    EXPECT_EQ(MethodChannels::instance().native(QStringLiteral("zo_base_help")), nullptr);
}
