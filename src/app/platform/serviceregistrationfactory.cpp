// The one place that picks the service manager for this platform.
#include "app/platform/serviceregistration.h"

#ifdef Q_OS_MACOS
#include "app/platform/macos/launchdregistration.h"
#else
#include "app/platform/linux/systemdregistration.h"
#endif

namespace vorta {

// A non-empty directory is used as given; an empty one falls back to the service manager's system
// folder.
std::unique_ptr<ServiceRegistration> ServiceRegistration::create(const QString &definitionDirectory)
{
#ifdef Q_OS_MACOS
    return std::make_unique<macos::LaunchdRegistration>(
        definitionDirectory.isEmpty() ? QStringLiteral("/Library/LaunchDaemons") : definitionDirectory);
#else
    return std::make_unique<linuxdesktop::SystemdRegistration>(
        definitionDirectory.isEmpty() ? QStringLiteral("/etc/systemd/system") : definitionDirectory);
#endif
}

// Fixed locations, chosen at compile time for each platform.
QString ServiceRegistration::defaultStateDirectory()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/Library/Application Support/vorta-service");
#else
    return QStringLiteral("/var/lib/vorta-service");
#endif
}

QString ServiceRegistration::tokenFile()
{
    const QString configured = qEnvironmentVariable("VORTA_SERVICE_TOKEN_FILE");
    // A non-empty environment variable wins. Otherwise the token lives in the state directory,
    // e.g. "/var/lib/vorta-service" + "/token" on Linux.
    return configured.isEmpty() ? defaultStateDirectory() + QStringLiteral("/token") : configured;
}

}  // namespace vorta
