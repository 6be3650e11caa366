/*
 * Holds the process-wide set of controllers. init() copies each one out of the DependencyRegistry,
 * and isFilled() tells whether all eight pointers are set.
 */
#include "app/controller/controllers.h"

#include "app/clash/service/clashservice.h"
#include "app/controller/configcontroller.h"
#include "app/controller/corecontroller.h"
#include "app/controller/dependencyregistry.h"
#include "app/controller/dialogcontroller.h"
#include "app/controller/globalcontroller.h"
#include "app/controller/servicecontroller.h"
#include "app/controller/traycontroller.h"
#include "app/controller/windowcontroller.h"

namespace vorta {

Controllers &controllers()
{
    // A function-local static, built on the first call and shared by every caller afterwards.
    static Controllers instance;
    return instance;
}

void Controllers::init()
{
    auto &registry = DependencyRegistry::instance();
    setTray(registry.find<TrayController>());
    setWindow(registry.find<WindowController>());
    setCore(registry.find<CoreController>());
    setConfig(registry.find<ConfigController>());
    // ClashService goes in as the service and ServiceController as the cc service; isFilled checks
    // both.
    setService(registry.find<ClashService>());
    setGlobal(registry.find<GlobalController>());
    setDialog(registry.find<DialogController>());
    setCcService(registry.find<ServiceController>());
}

bool Controllers::isFilled() const
{
    return m_tray && m_window && m_core && m_config && m_service && m_ccService && m_global && m_dialog;
}

// Assigns a default-constructed instance, so every controller pointer is cleared at once.
void Controllers::resetForTests()
{
    *this = Controllers();
}

}  // namespace vorta
