// The one place that picks the DNS backend for this platform.
#include "app/platform/dnssettings.h"

#ifdef Q_OS_MACOS
#include "app/platform/macos/networksetupdns.h"
#else
#include "app/platform/linux/resolveddns.h"
#endif

namespace vorta {

std::unique_ptr<DnsSettings> DnsSettings::create(const QString &stateFile)
{
#ifdef Q_OS_MACOS
    return std::make_unique<macos::NetworkSetupDns>(stateFile);
#else
    return std::make_unique<linuxdesktop::ResolvedDns>(stateFile);
#endif
}

}  // namespace vorta
