#include "app/platform/linux/pkillprocesskiller.h"

#include "app/platform/commandrunner.h"
#include "app/base/logger.h"

#include <unistd.h>

namespace vorta::linuxdesktop {

QCoro::Task<void> PkillProcessKiller::killProcess(QString name)
{
    log().debug(QStringLiteral("kill: "), name);
    if (name.isEmpty())
        co_return;  // an empty pattern would match every process
    // The exact process name and only this user's processes: a command line that merely
    // mentions the name (an editor, a log viewer) is not ours to end.
    const QStringList arguments{QStringLiteral("-KILL"), QStringLiteral("-x"), QStringLiteral("-U"),
                                QString::number(::getuid()), name};
    co_await CommandRunner::run(QStringLiteral("pkill"), arguments);
}

}  // namespace vorta::linuxdesktop
