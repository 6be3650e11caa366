#include "app/desktop/ui/appentry.h"

#include "app/engine/clashname.h"
#include "app/settings/settingslock.h"
#include "app/startup/longlivedobjects.h"
#include "app/account/records/jsonmapper.h"
#include "app/platform/platformservices.h"
#include "app/platform/windowservice.h"
#include "app/desktop/ui/myapp.h"
#include "app/desktop/singleinstance.h"
#include "app/base/logger.h"

#include <QGuiApplication>

namespace vorta {

QCoro::Task<Status> main()
{
    // The runner has created the application object (the UI engine's binding).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        co_return Error::general(QStringLiteral("no application object"));

    // A second launch in this session only brings the running client's window to the front.
    auto *instance = new SingleInstance(QCoreApplication::instance());
    if (!instance->claim()) {
        const bool raised = co_await instance->raiseFirst();
        consoleLine(raised ? QStringLiteral("already running: its window was brought to the front")
                           : QStringLiteral("already running: it did not answer"));
        QCoreApplication::exit(0);
        co_return Status{};
    }

    // The window may not close: closing becomes a close event that hides the window.
    WindowService *window = PlatformServices::window();
    if (!window)
        co_return Error::general(QStringLiteral("no window service registered"));
    window->setPreventClose(true);

    // Before the first setting is written: an abandoned lock would stall it for 30 seconds.
    clearStaleSettingsLock();
    initializeJsonMapper();

    // The platform facts behind the core's names; an unknown processor ends start-up here.
    if (const Status name = co_await ClashName::init(); !name)
        co_return name;

    registerLongLivedObjects();
    QObject::connect(instance, &SingleInstance::raiseRequested, instance, [window] {
        window->show();
        window->focus();
    });

    co_return co_await MyApp::run();
}

void shutdown()
{
    MyApp::shutdown();
}

}  // namespace vorta
