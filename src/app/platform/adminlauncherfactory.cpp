// The one place that picks how administrator rights are obtained on this platform.
#include "app/platform/adminlauncher.h"

#ifdef Q_OS_MACOS
#include "app/platform/macos/osascriptadminlauncher.h"
#else
#include "app/platform/linux/pkexecadminlauncher.h"
#endif

namespace vorta {

std::unique_ptr<AdminLauncher> AdminLauncher::create()
{
#ifdef Q_OS_MACOS
    return std::make_unique<macos::OsascriptAdminLauncher>();
#else
    return std::make_unique<linuxdesktop::PkexecAdminLauncher>();
#endif
}

}  // namespace vorta
