#include "app/connection/globalcontroller.h"

// Start-up and exit of the whole application.

#include "app/connection/corehostchoice.h"
#include "app/engine/clashservice.h"
#include "app/settings/environment.h"
#include "app/base/loghelper.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/servicecontroller.h"
#include "app/platform/platformservices.h"
#include "app/platform/shell.h"
#include "app/platform/trayservice.h"
#include "app/platform/windowservice.h"
#include "app/base/detached.h"
#include "app/connection/startupreconciler.h"
#include "app/base/logger.h"
#include "app/platform/platformstate.h"
#include "app/platform/unixsignalwatcher.h"

#include <QPointer>
#include <csignal>

namespace vorta {

namespace {
// The one subscription to the termination signals (there is one GlobalController per run).
QMetaObject::Connection g_exitWatch;
}  // namespace

QCoro::Task<Status> GlobalController::init()
{
    QPointer<GlobalController> self(this);
    watchExit();
    // Known from the first moment, so that the home screen waits for it before it starts a core.
    if (!m_reconciler)
        m_reconciler = new StartupReconciler(*this, controllers().cc_service(), nullptr, this);

    // A settings problem goes to the status line. The steps after it read only the in-memory
    // settings, which always hold valid values, so start-up carries on: the tray and the window
    // must come up even when the configuration directory is unusable.
    if (const Status config = controllers().config().initConfig(); !config) {
        LogHelper::instance().e(QStringLiteral("initConfig: ") + config.error().text());
        updateMsg(config.error().text());
    }

    co_await controllers().cc_service().initConfig();
    if (!self)
        co_return Status{};

    // What a run that ended without its exit sequence left on the machine, put right first.
    co_await m_reconciler->run();
    if (!self)
        co_return Status{};

    setPlatformText(platformState());

    // Every run starts at the account service's first address.
    co_await SharedPreferencesUtil::_singleton().deleteKey(StoredKeys::lastSuccessfulUrl);
    if (!self)
        co_return Status{};

    if (m_desktop.initTray) {
        co_await m_desktop.initTray();
        if (!self)
            co_return Status{};
    }
    if (m_desktop.initWindow)
        m_desktop.initWindow();

    // Finds a privileged service left installed by an earlier run; service mode starts on if so.
    co_await controllers().cc_service().isCanOperationService();
    co_return Status{};
}

void GlobalController::watchExit()
{
    auto &watcher = UnixSignalWatcher::instance();
    watcher.watch(SIGTERM);
    watcher.watch(SIGINT);
    QObject::disconnect(g_exitWatch);
    g_exitWatch = connect(&watcher, &UnixSignalWatcher::received, this, [this](int signalNumber) {
        if (signalNumber == SIGTERM)
            consoleLine(QStringLiteral("exit: sigterm"));
        else if (signalNumber == SIGINT)
            consoleLine(QStringLiteral("exit: sigint"));
        else
            return;
        startDetached(handleExit(), QStringLiteral("GlobalController.handleExit"));
    });
}

QCoro::Task<void> GlobalController::handleExit()
{
    QPointer<GlobalController> self(this);
    m_exiting = true;
    co_await stopAllCore();
    if (!self)
        co_return;
    // A token or login saved just before exit must still reach the credential store.
    co_await SharedPreferencesUtil::_singleton().flush();
    if (!self)
        co_return;
    if (TrayService *tray = PlatformServices::tray())
        tray->destroy();
    LogHelper::instance().d(QStringLiteral("exit: tray destroyed"));
    if (WindowService *window = PlatformServices::window())
        window->destroy();
    LogHelper::instance().d(QStringLiteral("exit: window destroyed"));
    // Taking Qt's window down does not end the process: whoever runs the application quits on this.
    emit exitFinished();
}

QCoro::Task<void> GlobalController::stopAllCore()
{
    QPointer<GlobalController> self(this);
    const Status proxy = co_await systemProxySwitch(false);
    if (!self)
        co_return;
    if (!proxy)
        LogHelper::instance().e(QStringLiteral("exit: system proxy: ") + proxy.error().text());
    LogHelper::instance().d(QStringLiteral("exit: system proxy off"));

    co_await CoreHostChoice(controllers().service(), controllers().cc_service()).current().shutDown();
    if (!self)
        co_return;
    LogHelper::instance().d(QStringLiteral("exit: core stopped"));

    // Whatever is left of the core and the service, whichever way the core went down.
    co_await killProcess(Environment::coreExecutableName());
    co_await killProcess(Environment::serviceExecutableName());
}

void GlobalController::dispose()
{
    QObject::disconnect(g_exitWatch);
    if (m_desktop.dispose)
        m_desktop.dispose();
}

}  // namespace vorta
