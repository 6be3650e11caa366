/*
 * Runs an external program as a coroutine and gathers its exit code and output into a
 * ProcessResult. run() resolves the program to a path, consults the optional process-wide check
 * installed by setExecutableCheck(), then starts the process. The same timeout is used twice, once
 * to start and once to finish, and the process is killed if it is still running. Failures before
 * starting are reported only through stdErr; started is set only once the process runs.
 */
#include "app/platform/commandrunner.h"
#include "app/platform/executablecheck.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vorta {

namespace {
ExecutableCheck &executableCheck()
{
    static ExecutableCheck check;
    return check;
}
}  // namespace

void setExecutableCheck(ExecutableCheck check)
{
    executableCheck() = std::move(check);
}

QString CommandRunner::resolve(const QString &program)
{
    // A program containing a slash is taken as a path and must be an executable file; a bare name
    // is searched on PATH. An empty result means not found.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

QCoro::Task<ProcessResult> CommandRunner::run(QString program, QStringList arguments,
                                              std::chrono::milliseconds timeout)
{
    ProcessResult result;
    const QString path = resolve(program);
    if (path.isEmpty()) {
        result.stdErr = QStringLiteral("%1: command not found").arg(program);
        co_return result;
    }
    // The check returns a refusal reason, and an empty string lets the program run; with no check
    // installed, nothing is checked.
    if (executableCheck()) {
        if (const QString refusal = executableCheck()(path); !refusal.isEmpty()) {
            result.stdErr = QStringLiteral("%1: not run: %2").arg(path, refusal);
            co_return result;
        }
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    const bool started = co_await qCoro(process).start(QIODevice::ReadWrite, timeout);
    if (!started) {
        result.stdErr = process.errorString();
        co_return result;
    }
    result.started = true;
    co_await qCoro(process).waitForFinished(timeout);
    // The wait ended with the process still running: it is killed, given two more seconds to end,
    // and the result is marked as timed out; its output so far is still returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::seconds(2));
        result.timedOut = true;
    }
    // A crash or kill yields -1 instead of QProcess's exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    co_return result;
}

}  // namespace vorta
