/*
 * Creates one instance of each long-lived controller and service and hands ownership to the
 * process-wide DependencyRegistry.
 */
#include "app/controller/longlivedobjects.h"

#include "app/clash/service/clashservice.h"
#include "app/controller/configcontroller.h"
#include "app/controller/corecontroller.h"
#include "app/controller/dependencyregistry.h"
#include "app/controller/dialogcontroller.h"
#include "app/controller/globalcontroller.h"
#include "app/controller/servicecontroller.h"
#include "app/controller/traycontroller.h"
#include "app/controller/windowcontroller.h"
#include "app/service/localstorageservice.h"

#include <memory>

namespace vorta {

void registerLongLivedObjects()
{
    // The registry is a function-local static. Entries stay until its clear(), which takes them
    // all back and calls onClose on each one that has a base.
    auto &registry = DependencyRegistry::instance();
    registry.put(std::make_unique<TrayController>());
    registry.put(std::make_unique<WindowController>());
    registry.put(std::make_unique<CoreController>());
    registry.put(std::make_unique<ConfigController>());
    registry.put(std::make_unique<ClashService>());
    registry.put(std::make_unique<ServiceController>());
    registry.put(std::make_unique<GlobalController>());
    registry.put(std::make_unique<DialogController>());
    registry.put(std::make_unique<LocalStorageService>());
}

}  // namespace vorta
