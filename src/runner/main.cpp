// tarnlet: hosts the application library. It creates the application object, keeps the process
// alive when the last window closes (the client lives in the tray), registers the desktop
// facilities the library reaches through PlatformServices, and runs the library's entry.

#include "app/platform/platformservices.h"
#include "app/desktop/ui/appentry.h"
#include "app/desktop/ui/runnerplugins.h"
#include "app/desktop/ui/qtclipboard.h"
#include "app/desktop/ui/qttrayservice.h"
#include "app/desktop/ui/qturlopener.h"
#include "app/desktop/ui/qtwindowservice.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace {

// The desktop facilities and plug-ins, in the order the client expects them. Several have no
// registration of their own because Qt hands them to the library directly: network reachability
// (QNetworkInformation), secure credential storage (QtKeychain), standard directories
// (QStandardPaths), the system proxy settings (the library picks its backend), screen geometry
// (QScreen) and the preference store (QSettings). The address-scheme handler is not used.
void registerPlatformServices()
{
    using namespace vorta;
    PlatformServices::setClipboard(std::make_unique<QtClipboard>());
    PlatformServices::setTray(std::make_unique<QtTrayService>());
    PlatformServices::setUrlOpener(std::make_unique<QtUrlOpener>());
    PlatformServices::setWindow(std::make_unique<QtWindowService>());
    // The console plug-in ("ZoBaseHelpPlugin", channel "zo_base_help") and the keyboard bridge.
    registerRunnerPlugins();
}

}  // namespace

int main(int argc, char *argv[])
{
    // The screens are images, text and simple controls: Qt Quick's software renderer starts
    // faster and uses far less memory than OpenGL. QT_QUICK_BACKEND overrides it.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorta"));
    QApplication::setOrganizationName(QStringLiteral("vorta"));
    QApplication::setQuitOnLastWindowClosed(false);

    registerPlatformServices();

    QTimer::singleShot(0, [] {
        vorta::main().then([](const vorta::Status &status) {
            if (!status.ok()) {
                std::fprintf(stderr, "start-up failed: %s\n", qPrintable(status.error().text()));
                QCoreApplication::exit(1);
            }
        });
    });
    const int status = application.exec();
    vorta::shutdown();
    return status;
}
