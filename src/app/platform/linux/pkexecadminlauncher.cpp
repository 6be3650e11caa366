/*
 * Runs the executable with its arguments through pkexec and waits at most ten minutes, which
 * leaves room for the authentication prompt.
 */
#include "app/platform/linux/pkexecadminlauncher.h"

namespace vorta::linuxdesktop {

QCoro::Task<ProcessResult> PkexecAdminLauncher::runAsAdmin(QString executable, QStringList arguments)
{
    QStringList pkexecArguments{executable};
    pkexecArguments << arguments;
    co_return co_await CommandRunner::run(QStringLiteral("pkexec"), pkexecArguments, std::chrono::minutes(10));
}

}  // namespace vorta::linuxdesktop
