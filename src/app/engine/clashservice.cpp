/*
 * Runs the client's own core as a QProcess. Ports come first: movePortsIfTaken moves them if they
 * are taken. Then startClashCore retires any earlier process, launches the executable, polls
 * fetchHello until the REST interface answers, and checks that the core reports our mixed port.
 * Only after that is runningState set to running. The finished handler installed by launch and the
 * m_stopRequested flag connect the process to the state: a stop during a start wins, and a core
 * that dies while running emits coreLost. The network journal records the started core's pid and
 * ports so it can be recognised later, and forgets them when that process ends.
 */
#include "app/engine/clashservice.h"

#include "app/base/logger.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/engine/portutils.h"
#include "app/i18n/i18n.h"
#include "app/platform/processinspector.h"
#include "app/settings/networkjournal.h"
#include "app/settings/paths.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <unistd.h>

namespace vorta {

namespace {
constexpr auto kStartWait = std::chrono::seconds(10);      // fork and exec of the core
constexpr auto kTerminateWait = std::chrono::seconds(3);  // a leftover core ending on SIGTERM
constexpr int kPortTries = 50;

// Free for our core: nothing listens on it on loopback.
bool portFree(int port)
{
    // Anything outside 1..65535 counts as taken, so nextFreePort moves on from it.
    if (port <= 0 || port > 65535)
        return false;
    // The probe server closes when it goes out of scope, so a successful listen leaves the port
    // free again.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

int nextFreePort(int port, int avoid)
{
    // Moves on through findAvailablePort while the port is taken or equals `avoid`; after
    // kPortTries attempts the last candidate is returned as it is.
    for (int i = 0; i < kPortTries && (!portFree(port) || port == avoid); ++i)
        port = findAvailablePort(port);
    return port;
}
}  // namespace

ClashService::ClashService(ConfigController &config, CoreController &core, DesktopProxySwitch proxy, QObject *parent)
    : CoreHost(config, core, parent), m_proxy(std::move(proxy))
{
}

ClashService::~ClashService() = default;

void ClashService::setRunningState(RunningState state)
{
    if (m_runningState == state)
        return;
    m_runningState = state;
    emit runningStateChanged();
}

bool ClashService::coreHasExited() const
{
    return !m_process || m_process->state() == QProcess::NotRunning;
}

QCoro::Task<Result<bool>> ClashService::initClashCoreConfig(CoreModes modes)
{
    QPointer<ClashService> self(this);
    // The start-up file is selected before its ports are settled, so startClashCore launches with
    // "init_proxy.yaml".
    m_config.setSelected(Files::makeInitProxyConfig());
    // Ports are moved before the file is written, so the written file already carries the free
    // ports.
    movePortsIfTaken();
    const Status written = co_await makeInitConfig(std::move(modes));
    if (!written)
        co_return written.error();
    const Result<bool> started = co_await startClashCore();
    // Every await can outlive the service; self is checked before any member is used again.
    if (!self)
        co_return false;
    if (!started)
        co_return started.error();
    // startClashCore returns false, with a status already shown, for most failures; this check
    // also catches a true result whose state is not running.
    if (!clashServiceIsRuning()) {
        showStatus(I18n::text("status_core_start_failed"));
        co_return false;
    }
    const auto version = co_await m_core.updateVersion();
    if (!self)
        co_return false;
    if (!version)
        co_return version.error();
    showStatus(I18n::text("status_core_started"));
    co_return true;
}

QCoro::Task<Result<bool>> ClashService::startClashCore()
{
    QPointer<ClashService> self(this);
    QElapsedTimer clock;
    clock.start();

    ConfigController &config = m_config;
    const Status api = config.readClashCoreApi();
    if (!api)
        co_return api.error();

    const QString selected = config.selected();
    showStatus(I18n::fill("status_core_starting_file", {{QStringLiteral("file"), selected}}));
    showStatus(QFileInfo(selected).fileName() == QStringLiteral("init_proxy.yaml") ? I18n::text("status_core_starting_init")
                                                                                     : I18n::text("status_core_starting"));
    // Cleared here so a stop from an earlier run does not end this start's wait.
    m_stopRequested = false;
    setRunningState(RunningState::starting);

    const QString program = Files::assetsVorta();
    const QFileInfo executable(program);
    if (!executable.isFile() || !executable.isExecutable()) {
        consoleLine(QStringLiteral("core executable missing: ") + program);
        setRunningState(RunningState::error);
        showStatus(I18n::text("status_core_error"));
        co_return false;
    }

    // The earlier process is ended before the new one starts, because both would need the same
    // ports.
    co_await retireProcess();
    if (!self)
        co_return false;
    QStringList arguments;
    arguments << QStringLiteral("-d") << Paths::config() << QStringLiteral("-f") << config.selectedPath();
    const bool launched = co_await launch(program, arguments);
    if (!self)
        co_return false;
    if (!launched) {
        setRunningState(RunningState::error);
        showStatus(I18n::text("status_core_error"));
        co_return false;
    }

    CoreController &core = m_core;
    // The API address and secret come from the config read at the start of this method, so the
    // polls below reach the new core.
    core.setApi(config.clashCoreApiAddress(), config.clashCoreApiSecret());

    bool reached = false;
    // With the defaults of 30 s and 200 ms this asks at most about 150 times, fewer when each
    // fetch takes time. The loop ends early when the process exits or a stop is requested.
    while (clock.elapsed() < m_startTimeout.count() && !coreHasExited() && !m_stopRequested) {
        showStatus(I18n::text("status_core_waiting"));
        const auto hello = co_await core.fetchHello();
        if (!self)
            co_return false;
        if (hello.ok()) {
            reached = true;
            break;
        }
        if (coreHasExited())
            break;
        // The pause ends early when the core exits.
        QPointer<QProcess> process = m_process;
        // Waits for the process's finished signal for at most m_pollInterval; a QPointer is used
        // because the process may be deleted during the wait.
        co_await qCoro(process.data(), &QProcess::finished, m_pollInterval);
        if (!self)
            co_return false;
    }

    if (m_stopRequested)
        co_return false;  // a stop came in meanwhile; its state stands
    if (coreHasExited()) {
        setRunningState(RunningState::error);
        showStatus(I18n::text("status_core_error_restart"));
        co_return false;
    }
    if (!reached) {
        // The process is left running; the next stop ends it.
        setRunningState(RunningState::error);
        showStatus(I18n::text("status_core_start_timeout"));
        co_return false;
    }
    const Status settings = co_await core.updateConfig();
    if (!self)
        co_return false;
    if (!settings) {
        // A controller that refuses our secret is another program's, not our core's.
        consoleLine(QStringLiteral("startClashCore: ") + settings.error().text());
        setRunningState(RunningState::error);
        showStatus(I18n::text("status_core_error"));
        co_return false;
    }
    // The core we talk to must be ours, listening on our mixed port: a core that could not bind
    // it (another program holds it) carries no traffic.
    if (core.clashCoreConfig().mixedPort != config.clashCoreMixedPort()) {
        consoleLine(QStringLiteral("startClashCore: the core does not listen on mixed port %1 (it reports %2)")
                        .arg(config.clashCoreMixedPort())
                        .arg(core.clashCoreConfig().mixedPort));
        setRunningState(RunningState::error);
        showStatus(I18n::fill("status_core_port_taken", {{QStringLiteral("port"), QString::number(config.clashCoreMixedPort())}}));
        co_return false;
    }
    // Only a core verified this far is marked in the journal; the pid was recorded earlier by
    // recordStarted.
    if (NetworkJournal *record = m_journal)
        record->markCoreVerified(config.clashCoreMixedPort(), config.clashCoreApiPort());
    setRunningState(RunningState::running);
    showStatus(I18n::text("status_core_reloaded_press_connect"));
    co_return true;
}

QCoro::Task<bool> ClashService::launch(const QString &program, const QStringList &arguments)
{
    QPointer<ClashService> self(this);
    // Parented to the service, so it is deleted with it; m_process holds it through a QPointer.
    QPointer<QProcess> process = new QProcess(this);
    // The core's stdout and stderr go to the client's own, not into a buffer here.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    process->setArguments(arguments);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        // Ignores a process that is no longer current: retireProcess clears m_process before
        // ending an old core, so its exit neither changes the state nor emits coreLost.
        if (process != m_process)
            return;
        // A crash is stored as -1, since the exit code has no meaning then.
        m_exitCode = status == QProcess::NormalExit ? code : -1;
        consoleLine(status == QProcess::NormalExit ? QStringLiteral("core exited with code %1").arg(code)
                                                   : QStringLiteral("core crashed"));
        // Forgets the journal entry only if it still describes this pid, so an entry for a newer
        // core stays.
        if (NetworkJournal *record = m_journal; record && record->entry().core && record->entry().core->pid == m_pid)
            record->forgetCore();
        // A core that dies on its own while running leaves no core to talk to.
        if (m_runningState == RunningState::running && !m_stopRequested) {
            setRunningState(RunningState::error);
            emit coreLost();
        }
    });
    // Set before the start is awaited, so an exit during the start already passes the check in the
    // handler.
    m_process = process;
    m_exitCode.reset();

    // Ends when the core has started or failed to start, without blocking the loop.
    const bool started = co_await qCoro(process.data()).start(QIODevice::ReadOnly, kStartWait);
    if (!self || !process)
        co_return false;
    // Still starting after kStartWait: the start counts as failed and the process is killed.
    if (!started && process->state() == QProcess::Starting) {
        process->kill();
        co_return false;
    }
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
        consoleLine(QStringLiteral("core failed to start: ") + process->errorString());
        co_return false;
    }
    co_await recordStarted(process);
    co_return true;
}

QCoro::Task<void> ClashService::recordStarted(QPointer<QProcess> process)
{
    // Read before any await, while the process is known to exist.
    m_pid = process->processId();
    NetworkJournal *record = m_journal;
    if (!record || m_pid <= 0)
        co_return;
    JournalCore core;
    core.pid = m_pid;
    core.executable = QFileInfo(process->program()).canonicalFilePath();
    core.uid = ::getuid();
    // The start token from ProcessInspector lets a later run tell this process apart from another
    // that reuses the pid; a failed lookup leaves it unset.
    const auto identity = co_await ProcessInspector::create()->identify(core.pid);
    if (identity)
        core.startToken = identity->startToken;
    const ConfigController &config = m_config;
    core.mixedPort = config.clashCoreMixedPort();
    core.apiPort = config.clashCoreApiPort();
    // The await above gives the process time to end; a core that has already exited is not
    // recorded.
    if (process && process->state() != QProcess::NotRunning)
        record->recordCore(core);
}

void ClashService::movePortsIfTaken()
{
    ConfigController &config = m_config;
    const int mixed = nextFreePort(config.clashCoreMixedPort(), 0);
    // Passing `mixed` as `avoid` keeps the API port from landing on the port just chosen for the
    // mixed port.
    const int api = nextFreePort(config.clashCoreApiPort(), mixed);
    if (mixed != config.clashCoreMixedPort()) {
        config.setClashCoreMixedPort(mixed);
        showStatus(I18n::fill("status_mixed_port", {{QStringLiteral("port"), QString::number(mixed)}}));
    }
    if (api != config.clashCoreApiPort()) {
        config.setClashCoreApiPort(api);
        showStatus(I18n::fill("status_api_port", {{QStringLiteral("port"), QString::number(api)}}));
    }
}

QCoro::Task<void> ClashService::retireProcess()
{
    QPointer<QProcess> old = m_process;
    // Cleared before the old process ends, so its finished handler sees it is no longer current.
    m_process = nullptr;
    if (!old)
        co_return;
    // Two cores cannot share the ports: a core left over from an earlier start goes first.
    if (old->state() != QProcess::NotRunning) {
        old->terminate();
        const auto ended = co_await qCoro(old.data(), &QProcess::finished, kTerminateWait);
        // The process is killed only if SIGTERM did not end it within kTerminateWait; the second
        // wait bounds the kill in the same way.
        if (!ended && old && old->state() != QProcess::NotRunning) {
            old->kill();
            co_await qCoro(old.data(), &QProcess::finished, kTerminateWait);
        }
    }
    // deleteLater rather than delete, since the process may still be emitting its finished signal.
    if (old)
        old->deleteLater();
}

QCoro::Task<Status> ClashService::startCore(CoreModes modes)
{
    const Result<bool> started = co_await initClashCoreConfig(std::move(modes));
    if (!started)
        co_return started.error();
    // A core that did not come up has said why on the status line already.
    if (!started.value())
        co_return coreNotRunningError();
    co_return Status{};
}

QCoro::Task<Status> ClashService::trafficOn(CoreModes)
{
    // With no open function the proxy is left alone and success is returned.
    if (!m_proxy.open)
        co_return Status{};
    co_return co_await m_proxy.open();
}

QCoro::Task<Status> ClashService::trafficOff(CoreModes)
{
    // Without a core only a proxy that is still set needs clearing: it must not keep the
    // desktop's traffic.
    if (!m_proxy.close || (!clashServiceIsRuning() && !(m_proxy.isOn && m_proxy.isOn())))
        co_return Status{};
    co_return co_await m_proxy.close();
}

QCoro::Task<void> ClashService::stopClashCore()
{
    QPointer<ClashService> self(this);
    // Set first, so a start waiting for the core gives up and the finished handler does not report
    // coreLost for this exit.
    m_stopRequested = true;
    setRunningState(RunningState::stopping);
    // The proxy is cleared before the core ends, so desktop traffic never points at a port with
    // nothing behind it; a failure is only logged and the stop goes on.
    if (m_proxy.close) {
        const Status cleared = co_await m_proxy.close();
        if (!self)
            co_return;
        if (!cleared)
            consoleLine(QStringLiteral("stopClashCore: ") + cleared.error().text());
    }
    // Our own core, ended and waited for: whoever comes next (the service's core, a new start)
    // needs its ports. Cores of other runs are ended at start-up and, by name, at exit.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        QPointer<QProcess> process = m_process;
        process->terminate();
        const auto ended = co_await qCoro(process.data(), &QProcess::finished, kTerminateWait);
        if (!self)
            co_return;
        // After kill there is no further wait; the state is set to stoped right away.
        if (!ended && process && process->state() != QProcess::NotRunning)
            process->kill();
    }
    setRunningState(RunningState::stoped);
}

}  // namespace vorta
