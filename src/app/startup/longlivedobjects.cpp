/*
 * Builds the long-lived controllers and the storage service and hands each to the dependency
 * registry, which keeps it and returns a raw pointer used for the wiring below. The construction
 * order follows the dependencies: ConfigController and CoreController exist before the two core
 * hosts that take them by reference, and the global state is created after both hosts so it can
 * follow them. The desktop steps capture the tray and window pointers, which stay valid because
 * the registry keeps those objects.
 */
#include "app/startup/longlivedobjects.h"

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/base/dependencyregistry.h"
#include "app/base/detached.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/desktop/traycontroller.h"
#include "app/desktop/windowcontroller.h"
#include "app/account/localstorageservice.h"

#include <memory>

namespace vorta {

void registerLongLivedObjects()
{
    auto &registry = DependencyRegistry::instance();
    TrayController *tray = registry.put(std::make_unique<TrayController>());
    WindowController *window = registry.put(std::make_unique<WindowController>());
    CoreController *core = registry.put(std::make_unique<CoreController>());
    ConfigController *config = registry.put(std::make_unique<ConfigController>());
    // The global state comes after the core process; the core process looks it up when it
    // first switches the system proxy.
    const auto global = []() -> GlobalController * {
        auto &objects = DependencyRegistry::instance();
        return objects.isRegistered<GlobalController>() ? objects.find<GlobalController>() : nullptr;
    };
    ClashService *ownCore =
        registry.put(std::make_unique<ClashService>(*config, *core, GlobalController::proxySwitchOf(global)));
    ServiceController *service = registry.put(std::make_unique<ServiceController>(*config, *core, *ownCore));
    GlobalController *state = registry.put(std::make_unique<GlobalController>());
    state->followHost(*ownCore);
    state->followHost(*service);
    // The three steps initialise the tray and return its result, start window initialisation under
    // a named task without awaiting it, and dispose the tray before the window.
    state->setDesktopSteps(DesktopSteps{
        [tray] { return tray->initTray(); },
        [window] { startDetached(window->initWindow(), QStringLiteral("WindowController.initWindow")); },
        [tray, window] {
            tray->dispose();
            window->dispose();
        },
    });
    registry.put(std::make_unique<DialogController>());
    registry.put(std::make_unique<LocalStorageService>());
}

}  // namespace vorta
