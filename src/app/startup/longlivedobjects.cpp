#include "app/startup/longlivedobjects.h"

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/base/dependencyregistry.h"
#include "app/desktop/dialogcontroller.h"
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
