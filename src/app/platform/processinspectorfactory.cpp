// The one place that picks how process identities are read on this platform.
#include "app/platform/processinspector.h"

#ifdef Q_OS_MACOS
#include "app/platform/macos/psprocessinspector.h"
#else
#include "app/platform/linux/procprocessinspector.h"
#endif

namespace vorta {

std::unique_ptr<ProcessInspector> ProcessInspector::create()
{
#ifdef Q_OS_MACOS
    return std::make_unique<macos::PsProcessInspector>();
#else
    return std::make_unique<linuxdesktop::ProcProcessInspector>();
#endif
}

}  // namespace vorta
