// The one place that picks the system-proxy backend for this platform.
#include "app/platform/systemproxy.h"

#ifdef Q_OS_MACOS
#include "app/platform/macos/networksetupproxy.h"
#else
#include "app/platform/linux/desktopproxy.h"
#endif

namespace vorta {

std::unique_ptr<SystemProxy> SystemProxy::create(const QString &stateFile)
{
#ifdef Q_OS_MACOS
    return std::make_unique<macos::NetworkSetupProxy>(stateFile);
#else
    // On Linux the backend acts on the desktop session of the user running this process.
    return std::make_unique<linuxdesktop::DesktopProxy>(stateFile, linuxdesktop::DesktopUser::current());
#endif
}

std::unique_ptr<SystemProxy> SystemProxy::createForUser(const QString &stateFile, uint uid)
{
#ifdef Q_OS_MACOS
    // macOS proxy settings are machine-wide, so no user is needed.
    Q_UNUSED(uid);
    return std::make_unique<macos::NetworkSetupProxy>(stateFile);
#else
    // The session is looked up from the given uid, so a process running as another user can change
    // that user's desktop settings.
    return std::make_unique<linuxdesktop::DesktopProxy>(stateFile, linuxdesktop::DesktopUser::forUid(uid));
#endif
}

}  // namespace vorta
