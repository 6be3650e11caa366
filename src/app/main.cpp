#include "app/desktop/ui/appentry.h"

#include "app/engine/clashname.h"
#include "app/settings/settingslock.h"
#include "app/startup/longlivedobjects.h"
#include "app/account/records/jsonmapper.h"
#include "app/platform/platformservices.h"
#include "app/platform/windowservice.h"
#include "app/desktop/ui/myapp.h"

#include <QGuiApplication>

namespace vorta {

QCoro::Task<Status> main()
{
    // The runner has created the application object (the UI engine's binding).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        co_return Error::general(QStringLiteral("no application object"));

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

    co_return MyApp::run();
}

void shutdown()
{
    MyApp::shutdown();
}

}  // namespace vorta
