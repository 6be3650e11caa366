// Filling the registry is start-up's job: only this part knows every controller's type.
#include "app/connection/controllers.h"

#include "app/base/dependencyregistry.h"
#include "app/connection/globalcontroller.h"
#include "app/desktop/traycontroller.h"
#include "app/desktop/windowcontroller.h"
#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/screens/dialog/dialogcontroller.h"

namespace vorta {

// Copies one pointer per controller type out of the dependency registry, so every one of these
// types must already be registered when this runs, that is, after registerLongLivedObjects.
void Controllers::init()
{
    auto &registry = DependencyRegistry::instance();
    setTray(registry.find<TrayController>());
    setWindow(registry.find<WindowController>());
    setCore(registry.find<CoreController>());
    setConfig(registry.find<ConfigController>());
    setService(registry.find<ClashService>());
    setGlobal(registry.find<GlobalController>());
    setDialog(registry.find<DialogController>());
    // ServiceController fills the ccService slot, while ClashService, the service's own core host,
    // fills the service slot above.
    setCcService(registry.find<ServiceController>());
}

}  // namespace vorta
