#include "app/engine/servicecontroller.h"

#include "app/settings/networkjournal.h"

// Installing and removing the privileged service, and the state that follows from it.

#include "app/base/logger.h"
#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/i18n/failuretext.h"
#include "app/i18n/i18n.h"
#include "app/settings/paths.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>

namespace vorta {

ServiceController::ServiceController(ConfigController &config, CoreController &core, ClashService &ownCore,
                                     std::unique_ptr<AdminLauncher> launcher, QObject *parent)
    : CoreHost(config, core, parent), m_ownCore(ownCore), m_launcher(std::move(launcher))
{
    if (!m_launcher)
        m_launcher = AdminLauncher::create();
    // The service is on loopback, and the system proxy may point at the core it runs.
    m_client.setProxy(QNetworkProxy::NoProxy);
}

ServiceController::~ServiceController() = default;

void ServiceController::setCoreStatus(RunningState state)
{
    if (m_coreStatus == state)
        return;
    m_coreStatus = state;
    emit coreStatusChanged();
}

void ServiceController::setServiceStatus(RunningState state)
{
    if (m_serviceStatus == state)
        return;
    m_serviceStatus = state;
    emit serviceStatusChanged();
}

void ServiceController::setServiceEnabled(bool enabled)
{
    if (m_serviceEnabled == enabled)
        return;
    m_serviceEnabled = enabled;
    emit serviceEnabledChanged();
}

QCoro::Task<void> ServiceController::pause(std::chrono::milliseconds duration)
{
    if (duration.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(duration);
        co_await timer;
    }
}

QCoro::Task<void> ServiceController::initConfig()
{
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(m_config.guiConfig().servicePort);
    if (m_serviceAddress != address) {
        m_serviceAddress = address;
        emit serviceAddressChanged();
    }
    co_return;
}

QStringList ServiceController::installArguments(qint64 servicePort)
{
    return {QStringLiteral("-port"), QString::number(servicePort), QStringLiteral("stop"), QStringLiteral("uninstall"),
            QStringLiteral("install"), QStringLiteral("start")};
}

QStringList ServiceController::uninstallArguments()
{
    return {QStringLiteral("stop"), QStringLiteral("uninstall")};
}

namespace {

// Why a command run with administrator rights failed: its standard error, or what is known
// when it said nothing.
Error adminFailure(const ProcessResult &result)
{
    const QString stdErr = result.stdErr.trimmed();
    if (!stdErr.isEmpty())
        return Error::plain(stdErr);
    if (!result.started)
        return Error::plain(I18n::text("error_admin_not_started"));
    if (result.timedOut)
        return Error::plain(I18n::text("error_admin_timeout"));
    return Error::plain(I18n::fill("error_admin_exit_code", {{QStringLiteral("code"), QString::number(result.exitCode)}}));
}

}  // namespace

// The service manager needs a moment to bring the service up: ask until it answers, within a
// limit, without touching the state the probe would set.
QCoro::Task<bool> ServiceController::waitForService()
{
    QPointer<ServiceController> self(this);
    QElapsedTimer clock;
    clock.start();
    while (true) {
        co_await pause(m_pauses.probeInterval);
        if (!self)
            co_return false;
        const Reply reply = co_await post(QStringLiteral("info"));
        if (!self)
            co_return false;
        if (reply.answered() && reply.status == 200)
            co_return true;
        if (clock.elapsed() >= m_pauses.serviceWait.count())
            co_return false;
    }
}

QCoro::Task<Status> ServiceController::install(CoreModes modes)
{
    QPointer<ServiceController> self(this);
    const auto fail = [this, &self](const Error &error) -> Status {
        if (self) {
            setServiceEnabled(false);
            log().debug(QStringLiteral("安装失败: ") + error.text());
        }
        return error;
    };

    const QStringList arguments = installArguments(m_config.guiConfig().servicePort);
    const ProcessResult result = co_await m_launcher->runAsAdmin(Files::assetsClashService(), arguments);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    log().debug(QStringLiteral("install"), result.stdOut, result.stdErr);
    if (!result.succeeded())
        co_return fail(adminFailure(result));

    if (!co_await waitForService()) {
        const QString seconds = QString::number(m_pauses.serviceWait.count() / 1000.0);
        co_return fail(Error::plain(I18n::fill("error_service_silent", {{QStringLiteral("seconds"), seconds}})));
    }
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    setServiceStatus(RunningState::running);

    // From here on the service runs the core: the client's own core gives up the ports.
    co_await m_ownCore.stopClashCore();
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    co_await pause(m_pauses.afterCoreStop);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));

    // A start that the service refuses is shown by the start itself and leaves coreStatus at
    // error; the service is installed all the same. Only a start-up file that cannot be written
    // fails the installation.
    const Status written = co_await writeInitConfig(modes);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    if (!written)
        co_return fail(written.error());
    co_await sendStart();
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    setServiceEnabled(true);
    co_return Status{};
}

QCoro::Task<Status> ServiceController::uninstall(CoreModes modes)
{
    QPointer<ServiceController> self(this);
    const auto fail = [this, &self](const Error &error) -> Status {
        if (self) {
            setServiceEnabled(true);
            log().debug(QStringLiteral("卸载失败: ") + error.text());
        }
        return error;
    };

    setServiceStatus(RunningState::uninstall);
    const ProcessResult result = co_await m_launcher->runAsAdmin(Files::assetsClashService(), uninstallArguments());
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    log().debug(QStringLiteral("uninstall"), result.stdOut, result.stdErr);
    if (!result.succeeded())
        co_return fail(adminFailure(result));
    setServiceEnabled(false);
    // The service has taken its core with it; the client runs its own again.
    setCoreStatus(RunningState::stoped);

    ClashService &clash = m_ownCore;
    co_await pause(m_pauses.beforePorts);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    if (const Status ports = co_await clash.updatePorts(); !ports)
        co_return fail(ports.error());
    co_await pause(m_pauses.beforeInitConfig);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    if (const Status written = co_await clash.makeInitConfig(modes); !written)
        co_return fail(written.error());
    m_config.setSelected(Files::makeInitProxyConfig());
    co_await pause(m_pauses.beforeCoreStart);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    if (const Result<bool> started = co_await clash.startClashCore(); !started)
        co_return fail(started.error());
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    setServiceStatus(RunningState::stoped);
    co_return Status{};
}

QCoro::Task<void> ServiceController::serviceModeSwitch(bool on, CoreModes modes)
{
    QPointer<ServiceController> self(this);
    setServiceStatus(RunningState::starting);
    showStatus(on ? I18n::text("status_service_installing") : I18n::text("status_service_removing"));

    // Not a conditional expression around co_await: GCC 12 gets the temporaries wrong there.
    Status outcome;
    if (on)
        outcome = co_await install(modes);
    else
        outcome = co_await uninstall(modes);
    if (!self)
        co_return;
    if (outcome) {
        // The installation has started the core already; asking once more makes sure the
        // service runs it with the configuration of this moment.
        if (on)
            co_await fetchStartInit(modes);
        co_return;
    }

    consoleLine((on ? QStringLiteral("install: ") : QStringLiteral("uninstall: ")) + outcome.error().text());
    const QString text = I18n::fill(on ? "error_service_install_failed" : "error_service_remove_failed",
                                    {{QStringLiteral("reason"), failureText(outcome.error())}});
    // Whatever the command managed to do, the service's answer tells where things stand.
    co_await isCanOperationService();
    if (!self)
        co_return;
    showStatus(text);
    emit errorShown(text);
}

void ServiceController::requestServiceModeSwitch(bool on, CoreModes modes)
{
    [](QPointer<ServiceController> self, bool enable, CoreModes chosen) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->serviceModeSwitch(enable, std::move(chosen));
    }(this, on, std::move(modes));
}

QCoro::Task<void> ServiceController::settle()
{
    co_await isCanOperationService();
}

QCoro::Task<void> ServiceController::shutDown()
{
    // "off" first: the service puts back the proxy and DNS it switched, as they were switched.
    QPointer<ServiceController> self(this);
    CoreModes modes;
    if (m_journal && !m_journal->entry().serviceDns.isEmpty())
        modes.routeMode = QStringLiteral("tun");
    co_await fetchSetProxyStop(modes);
    if (!self)
        co_return;
    co_await fetchStop();
}

}  // namespace vorta
