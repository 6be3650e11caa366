#include "app/engine/clashservice.h"

#include "app/base/detached.h"
#include "app/base/logger.h"
#include "app/engine/clashname.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/i18n/i18n.h"
#include "app/platform/shell.h"
#include "app/settings/paths.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace vorta {

namespace {
constexpr auto kStartWait = std::chrono::seconds(10);      // fork and exec of the core
constexpr auto kTerminateWait = std::chrono::seconds(3);  // a leftover core ending on SIGTERM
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
    m_config.setSelected(Files::makeInitProxyConfig());
    const Status written = co_await makeInitConfig(std::move(modes));
    if (!written)
        co_return written.error();
    const Result<bool> started = co_await startClashCore();
    if (!self)
        co_return false;
    if (!started)
        co_return started.error();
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
    core.setApi(config.clashCoreApiAddress(), config.clashCoreApiSecret());

    bool reached = false;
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
        consoleLine(QStringLiteral("startClashCore: ") + settings.error().text());
        setRunningState(RunningState::error);
        showStatus(I18n::text("status_core_error"));
        co_return false;
    }
    setRunningState(RunningState::running);
    showStatus(I18n::text("status_core_reloaded_press_connect"));
    co_return true;
}

QCoro::Task<bool> ClashService::launch(const QString &program, const QStringList &arguments)
{
    QPointer<ClashService> self(this);
    QPointer<QProcess> process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    process->setArguments(arguments);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        m_exitCode = status == QProcess::NormalExit ? code : -1;
        consoleLine(status == QProcess::NormalExit ? QStringLiteral("core exited with code %1").arg(code)
                                                   : QStringLiteral("core crashed"));
        // A core that dies on its own while running leaves no core to talk to.
        if (m_runningState == RunningState::running && !m_stopRequested)
            setRunningState(RunningState::error);
    });
    m_process = process;
    m_exitCode.reset();

    // Ends when the core has started or failed to start, without blocking the loop.
    const bool started = co_await qCoro(process.data()).start(QIODevice::ReadOnly, kStartWait);
    if (!self || !process)
        co_return false;
    if (!started && process->state() == QProcess::Starting) {
        process->kill();
        co_return false;
    }
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
        consoleLine(QStringLiteral("core failed to start: ") + process->errorString());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ClashService::retireProcess()
{
    QPointer<QProcess> old = m_process;
    m_process = nullptr;
    if (!old)
        co_return;
    // Two cores cannot share the ports: a core left over from an earlier start goes first.
    if (old->state() != QProcess::NotRunning) {
        old->terminate();
        const auto ended = co_await qCoro(old.data(), &QProcess::finished, kTerminateWait);
        if (!ended && old && old->state() != QProcess::NotRunning) {
            old->kill();
            co_await qCoro(old.data(), &QProcess::finished, kTerminateWait);
        }
    }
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
    m_stopRequested = true;
    setRunningState(RunningState::stopping);
    if (m_proxy.close) {
        const Status cleared = co_await m_proxy.close();
        if (!self)
            co_return;
        if (!cleared)
            consoleLine(QStringLiteral("stopClashCore: ") + cleared.error().text());
    }
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->terminate();
    // Leftover cores of earlier runs go by name. Without the architecture the name is
    // incomplete and would match too much.
    if (!ClashName::arch().isEmpty())
        startDetached(killProcess(ClashName::name()), QStringLiteral("killProcess"));  // not awaited
    setRunningState(RunningState::stoped);
}

}  // namespace vorta
