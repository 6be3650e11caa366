/*
 * Runs at most one core process for the service and records its merged output in a CoreLog. start
 * and stop share an async mutex, so a start never overlaps a stop, and start always stops the
 * previous core first. The finished handler reads the "stopping" property that stopLocked sets,
 * which is how ended() tells a requested stop from an unexpected exit.
 */
#include "helper/corerunner.h"

#include "app/base/logger.h"

#include <QCoroProcess>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>

namespace vorta::service {

namespace {
// How long a freshly started core must stay up before the start counts as a success.
constexpr auto kSettleTime = std::chrono::milliseconds(300);
}  // namespace

CoreRunner::CoreRunner(QString logFile, QObject *parent) : QObject(parent), m_logFile(logFile), m_log(logFile) {}

CoreRunner::~CoreRunner()
{
    // Disconnects first so that no ended() is emitted while the runner is being destroyed, then
    // kills the core and blocks for at most two seconds.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

bool CoreRunner::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QCoro::Task<Status> CoreRunner::start(CoreLaunch launch)
{
    const auto guard = co_await m_mutex.lock();
    co_await stopLocked();

    auto *process = new QProcess(this);
    process->setProgram(launch.program);
    process->setArguments(launch.arguments);
    process->setWorkingDirectory(launch.workingDirectory);
    // Merging stderr into stdout lets one readyRead handler log everything the core prints.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { m_log.append(process->readAllStandardOutput()); });
    // Drains output still buffered at exit before reporting. asked is false unless stopLocked has
    // marked this process.
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus) {
        m_log.append(process->readAllStandardOutput());
        const bool asked = process->property("stopping").toBool();
        if (!asked)
            consoleLine(QStringLiteral("core exited unexpectedly (exit code %1)").arg(exitCode));
        Q_EMIT ended(exitCode, asked);
    });
    m_process = process;

    // Waits up to ten seconds for the process to start; a program that cannot be launched fails
    // here.
    const bool started = co_await qCoro(*process).start(QIODevice::ReadOnly, std::chrono::seconds(10));
    if (!started) {
        const QString reason = process->errorString();
        // The process is disconnected before deletion so its finished handler cannot report a
        // process that never ran.
        process->disconnect(this);
        process->deleteLater();
        co_return Error::general(QStringLiteral("the core could not be started: ") + reason);
    }
    // A core that exits during these 300 ms has already emitted ended() with asked set to false.
    // The start is then reported as failed, with the exit code and the log path.
    co_await QCoro::sleepFor(kSettleTime);
    if (!m_process || m_process->state() == QProcess::NotRunning) {
        const int exitCode = process->exitCode();
        process->deleteLater();
        co_return Error::general(QStringLiteral("the core exited at once (exit code %1); see %2").arg(exitCode).arg(m_logFile));
    }
    consoleLine(QStringLiteral("core started: pid %1").arg(process->processId()));
    co_return Status{};
}

QCoro::Task<void> CoreRunner::stop()
{
    const auto guard = co_await m_mutex.lock();
    co_await stopLocked();
}

QCoro::Task<void> CoreRunner::stopLocked()
{
    QPointer<QProcess> process = m_process;
    // Clearing m_process first makes running() return false at once, even while the old process is
    // still shutting down.
    m_process.clear();
    if (!process)
        co_return;
    // The process is marked before terminate is called, so the finished handler reports the end as
    // asked.
    process->setProperty("stopping", true);
    if (process->state() != QProcess::NotRunning) {
        // SIGTERM gets five seconds, then SIGKILL two more. The QPointer checks cover the case
        // where the process is deleted during either wait.
        process->terminate();
        co_await qCoro(*process).waitForFinished(std::chrono::seconds(5));
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            co_await qCoro(*process).waitForFinished(std::chrono::seconds(2));
        }
        consoleLine(QStringLiteral("core stopped"));
    }
    if (process)
        process->deleteLater();
}

}  // namespace vorta::service
