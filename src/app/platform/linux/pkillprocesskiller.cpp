#include "app/platform/linux/pkillprocesskiller.h"

#include "app/utils/commandrunner.h"
#include "app/utils/logger.h"

namespace vorta::linuxdesktop {

QCoro::Task<void> PkillProcessKiller::killProcess(QString name)
{
    log().debug(QStringLiteral("kill: "), name);
    if (name.isEmpty())
        co_return;  // an empty pattern would match every process
    const QStringList arguments{QStringLiteral("-KILL"), QStringLiteral("-f"), name};
    co_await CommandRunner::run(QStringLiteral("pkill"), arguments);
}

}  // namespace vorta::linuxdesktop
