// The one place that picks how processes are killed by name on this platform.
#include "app/platform/processkiller.h"

#ifdef Q_OS_MACOS
#include "app/platform/macos/psprocesskiller.h"
#else
#include "app/platform/linux/pkillprocesskiller.h"
#endif

namespace vorta {

std::unique_ptr<ProcessKiller> ProcessKiller::create()
{
#ifdef Q_OS_MACOS
    return std::make_unique<macos::PsProcessKiller>();
#else
    return std::make_unique<linuxdesktop::PkillProcessKiller>();
#endif
}

}  // namespace vorta
