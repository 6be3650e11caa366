/*
 * Drives the Qt-backed window service, clipboard and URL opener against real Qt objects. The
 * window tests attach a QQuickWindow to a QtWindowService and watch what show, close and hide do
 * to it. They cover a close that, while prevent-close is set, is only reported through signals,
 * and a position kept in QSettings from one run to the next. The clipboard test sends proxy
 * commands through copyCommandLineProxy to the system clipboard, and the URL test checks which
 * addresses the opener refuses.
 */
#include "app/desktop/ui/qtclipboard.h"
#include "app/desktop/ui/qturlopener.h"
#include "app/desktop/ui/qtwindowservice.h"
#include "app/desktop/proxycommands.h"

#include "support/coro.h"
#include "support/temphome.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vorta;

TEST(WindowService, PreventedCloseIsReportedAndTheWindowStays)
{
    QtWindowService service;
    bool ready = false;
    // The callback is registered before any window is attached; the wait after attachWindow relies
    // on it firing once the service has a window to show.
    service.whenReadyToShow([&ready] { ready = true; });
    service.setPreventClose(true);

    QQuickWindow window;
    service.attachWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return ready; }, std::chrono::seconds(2))) << "waits for the window";

    QStringList events;
    // Both signals go into one list so their order can be checked: the window event named close
    // comes just before windowClose.
    QObject::connect(&service, &WindowService::windowEvent, [&events](const QString &name) { events << name; });
    QObject::connect(&service, &WindowService::windowClose, [&events] { events << QStringLiteral("<close>"); });

    service.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    service.close();
    // With prevent-close set, close() leaves the window shown and only reports the attempt.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(events.endsWith(QStringLiteral("<close>")));
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{QStringLiteral("close"), QStringLiteral("<close>")}));

    // Clearing the flag lets the same close() call hide the window.
    service.setPreventClose(false);
    service.close();
    EXPECT_FALSE(window.isVisible());
}

// Run after run, as the user sees it: the first show centres the window on its screen; after the
// user moved it, hiding and showing it again, and the next run, put it back there; a place that is
// no longer on any screen is forgotten.
TEST(WindowService, FirstShowCentresAndLaterShowsReturnWhereTheUserLeftIt)
{
    test::TempHome home;
    // Points the native user-scope settings at the temporary home, so the remembered position is
    // written there and the first run finds no stored place.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/.config"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(300, 200);
    // Expected centre: for a 1920x1080 available area at (0,0) and the 300x200 window, x =
    // (1920-300)/2 = 810 and y = (1080-200)/2 = 440.
    const QPoint centre(screen.x() + (screen.width() - size.width()) / 2,
                        screen.y() + (screen.height() - size.height()) / 2);
    const QPoint moved = screen.topLeft() + QPoint(40, 30);

    // One run: a service and its window, as the client has them.
    const auto showInNewRun = [&](auto &&check) {
        // Each call builds a fresh service and window, so only what the service wrote to the
        // settings can carry the position from one run to the next.
        QtWindowService service;
        QQuickWindow window;
        window.resize(size);
        service.attachWindow(&window);
        service.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
        check(service, window);
        service.destroy();
    };

    showInNewRun([&](QtWindowService &service, QQuickWindow &window) {
        EXPECT_EQ(window.position(), centre) << "first show: centred";
        window.setPosition(moved);  // the user drags it
        // The move may be applied later by the platform, so the test waits for it before hiding.
        ASSERT_TRUE(test::waitUntil([&] { return window.position() == moved; }));
        service.hide();
        service.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
        EXPECT_EQ(window.position(), moved) << "shown again from the tray: where it was left";
    });
    showInNewRun([&](QtWindowService &, QQuickWindow &window) {
        EXPECT_EQ(window.position(), moved) << "next run: where it was left";
    });

    // The screen it was on is gone.
    QSettings settings(QStringLiteral("vorta"), QStringLiteral("vorta"));
    // Writes a place 5000 pixels past the bottom-right of the primary screen under the windowX and
    // windowY keys, so no screen contains it.
    settings.setValue(QStringLiteral("windowX"), screen.right() + 5000);
    settings.setValue(QStringLiteral("windowY"), screen.bottom() + 5000);
    // sync() writes the values out before the next run's service reads the settings.
    settings.sync();
    showInNewRun([&](QtWindowService &, QQuickWindow &window) {
        EXPECT_EQ(window.position(), centre) << "a place off every screen is forgotten";
    });
}

TEST(Clipboard, ShellProxyCommandsReachTheSystemClipboard)
{
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("before"));
    copyCommandLineProxy(QStringLiteral("cmd"), QStringLiteral("127.0.0.1:9788"), std::nullopt, &clipboard);
    EXPECT_EQ(clipboard.text(), QStringLiteral("set http_proxy=http://127.0.0.1:9788"));
    copyCommandLineProxy(QStringLiteral("zsh"), QStringLiteral("127.0.0.1:9788"), std::nullopt, &clipboard);
    EXPECT_EQ(clipboard.text(), QStringLiteral("set http_proxy=http://127.0.0.1:9788"));
}

TEST(UrlOpener, OnlyWebAddressesAreHandedToTheBrowser)
{
    QtUrlOpener opener;
    // Each of these is refused: a local file, script and SMB schemes, the empty address and text
    // that is no URL; the address is added to the failure message.
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "", "not a url"})
        EXPECT_FALSE(opener.openUrl(QUrl(QString::fromLatin1(address)))) << address;
}
