#include "app/desktop/ui/qtclipboard.h"
#include "app/desktop/ui/qturlopener.h"
#include "app/desktop/ui/qtwindowservice.h"
#include "app/desktop/proxycommands.h"

#include "support/coro.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace vorta;

TEST(WindowService, PreventedCloseIsReportedAndTheWindowStays)
{
    QtWindowService service;
    bool ready = false;
    service.whenReadyToShow([&ready] { ready = true; });
    service.setPreventClose(true);

    QQuickWindow window;
    service.attachWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return ready; }, std::chrono::seconds(2))) << "waits for the window";

    QStringList events;
    QObject::connect(&service, &WindowService::windowEvent, [&events](const QString &name) { events << name; });
    QObject::connect(&service, &WindowService::windowClose, [&events] { events << QStringLiteral("<close>"); });

    service.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    service.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(events.endsWith(QStringLiteral("<close>")));
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{QStringLiteral("close"), QStringLiteral("<close>")}));

    service.setPreventClose(false);
    service.close();
    EXPECT_FALSE(window.isVisible());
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
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "", "not a url"})
        EXPECT_FALSE(opener.openUrl(QUrl(QString::fromLatin1(address)))) << address;
}
