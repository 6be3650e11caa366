/*
 * Registers the console plug-in and a key-event bridge, which is installed as an application-wide
 * event filter. Their release is tied to aboutToQuit. The bridge is created only once, and the
 * quit connection is replaced on each call rather than added.
 */
#include "app/desktop/ui/runnerplugins.h"

#include "app/platform/console/methodchannels.h"
#include "app/platform/console/methodchannelzobasehelp.h"
#include "app/desktop/ui/consolewindow.h"
#include "app/desktop/ui/keyeventbridge.h"
#include "app/desktop/ui/zobasehelpplugin.h"

#include <QCoreApplication>
#include <QPointer>

namespace vorta {

namespace {
QPointer<KeyEventBridge> g_keyBridge;
QMetaObject::Connection g_release;
}  // namespace

void registerRunnerPlugins()
{
    auto *application = QCoreApplication::instance();
    if (!application)
        return;
    ZoBaseHelpPlugin::registerWith(MethodChannels::instance());
    if (!g_keyBridge) {
        g_keyBridge = new KeyEventBridge(application);
        application->installEventFilter(g_keyBridge);
    }
    // The console window must go while the application object still exists.
    QObject::disconnect(g_release);
    // The old connection is dropped first, so repeated calls leave a single aboutToQuit
    // connection.
    g_release = QObject::connect(application, &QCoreApplication::aboutToQuit, application, &unregisterRunnerPlugins);
}

void unregisterRunnerPlugins()
{
    MethodChannels::instance().unregisterNative(QString::fromLatin1(MethodChannelZoBaseHelp::kChannel));
    // Once the bridge is gone the QPointer yields null, and deleting null does nothing.
    delete g_keyBridge.data();
}

}  // namespace vorta
