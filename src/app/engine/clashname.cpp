/*
 * Detects the architecture at start-up and fails if that fails, fixes os() at compile time through
 * Q_OS_MACOS, and joins "vorta-", Environment::osName() and the architecture with hyphens in
 * name().
 */
#include "app/engine/clashname.h"

#include "app/settings/environment.h"
#include "app/platform/architecture.h"

namespace vorta {

QCoro::Task<Status> ClashName::init()
{
    const Result<QString> architecture = co_await Architecture::detect();
    if (!architecture)
        co_return architecture.error();
    co_return Status{};
}

ClashName::OS ClashName::os()
{
#ifdef Q_OS_MACOS
    return OS::macos;
#else
    return OS::linuxOs;
#endif
}

QString ClashName::arch()
{
    return Architecture::current();
}

QString ClashName::name()
{
    return QStringLiteral("vorta-") + Environment::osName() + QLatin1Char('-') + arch();
}

}  // namespace vorta
