/*
 * Holds one process-wide Controllers record that points at the long-lived controllers kept in the
 * dependency registry. controllers() creates it on first use as a function-local static. init
 * fills its eight slots from the registry, and isFilled reports whether every one of them is set.
 * resetForTests returns it to its default-constructed state so each test starts from the same
 * point.
 */
#include "app/startup/controllers.h"

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/base/dependencyregistry.h"
#include "app/desktop/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/desktop/traycontroller.h"
#include "app/desktop/windowcontroller.h"

namespace vorta {

Controllers &controllers()
{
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
    setService(registry.find<ClashService>());
    setGlobal(registry.find<GlobalController>());
    setDialog(registry.find<DialogController>());
    setCcService(registry.find<ServiceController>());
}

bool Controllers::isFilled() const
{
    return m_tray && m_window && m_core && m_config && m_service && m_ccService && m_global && m_dialog;
}

void Controllers::resetForTests()
{
    *this = Controllers();
}

}  // namespace vorta
