/*
 * Turns a finished process into a one-line failure reason, and wraps CommandRunner so that callers
 * get either standard output or an error naming the tool.
 */
#include "app/platform/toolcall.h"

namespace vorta {

QString toolFailure(const QString &program, const ProcessResult &result)
{
    // A process that never started reports its stderr as is, without the program prefix.
    if (!result.started)
        return result.stdErr.isEmpty() ? QStringLiteral("%1: cannot be started").arg(program) : result.stdErr;
    if (result.timedOut)
        return QStringLiteral("%1: timed out").arg(program);
    // Fallback order: trimmed stderr, then trimmed stdout, then the exit code, e.g. "gsettings:
    // exit code 1".
    QString reason = result.stdErr.trimmed();
    if (reason.isEmpty())
        reason = result.stdOut.trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("exit code %1").arg(result.exitCode);
    return QStringLiteral("%1: %2").arg(program, reason);
}

QCoro::Task<Result<QString>> runTool(QString program, QStringList arguments)
{
    const ProcessResult result = co_await CommandRunner::run(program, arguments);
    if (!result.succeeded())
        co_return Error::general(toolFailure(program, result));
    // Standard output is returned untrimmed.
    co_return result.stdOut;
}

}  // namespace vorta
