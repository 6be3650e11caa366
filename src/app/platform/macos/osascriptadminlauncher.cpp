#include "app/platform/macos/osascriptadminlauncher.h"

#include "app/platform/macos/adminscript.h"

namespace vorta::macos {

QCoro::Task<ProcessResult> OsascriptAdminLauncher::runAsAdmin(QString executable, QStringList arguments)
{
    const QStringList osascriptArguments{QStringLiteral("-e"), adminScript(executable, arguments)};
    // The user may take a while at the password prompt.
    co_return co_await CommandRunner::run(QStringLiteral("osascript"), osascriptArguments, std::chrono::minutes(10));
}

}  // namespace vorta::macos
