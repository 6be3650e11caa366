#include "app/service/connectionservice.h"

#include "app/clash/service/clashservice.h"
#include "app/controller/controllers.h"
#include "app/controller/corecontroller.h"
#include "app/controller/globalcontroller.h"
#include "app/controller/servicecontroller.h"
#include "app/i18n/failuretext.h"
#include "app/i18n/i18n.h"
#include "app/utils/logger.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <exception>

namespace vorta {

namespace {

QString coreNotRunning()
{
    return I18n::text("status_core_not_running");
}

Error coreNotRunningError()
{
    return Error::plain(coreNotRunning()).said(I18n::text("error_core_not_running"));
}

Error thrown(const std::exception &error)
{
    return Error::general(QString::fromLocal8Bit(error.what()));
}

// Runs one step; its failure, returned or thrown, or none when it succeeded.
QCoro::Task<std::optional<Error>> failureOf(QCoro::Task<Status> step)
{
    try {
        const Status status = co_await std::move(step);
        if (status)
            co_return std::nullopt;
        co_return status.error();
    } catch (const std::exception &error) {
        co_return thrown(error);
    }
}

// The operation's failure as the user reads it (`key` holds "@reason"); the detail goes to the log.
QString toldFailure(const char *key, const Error &error)
{
    log().debug(QLatin1String(key), error.text());
    return I18n::fill(key, {{QStringLiteral("reason"), failureText(error)}});
}

}  // namespace

ConnectionService::ConnectionService(GlobalController &globalState, StatusCallback onStatus,
                                     ServiceController *serviceController, QObject *parent)
    : QObject(parent),
      m_global(globalState),
      m_onStatus(std::move(onStatus)),
      m_serviceController(serviceController ? *serviceController : controllers().cc_service())
{
    if (!m_onStatus)
        m_onStatus = [](ConnectionStatus) {};
}

bool ConnectionService::serviceRunning() const
{
    return m_serviceController.serviceIsRuning();
}

bool ConnectionService::coreRunning() const
{
    return controllers().service().clashServiceIsRuning();
}

// ---- opening the home screen ----

QCoro::Task<Status> ConnectionService::initCore()
{
    m_global.updateMsg(I18n::text("status_core_initialising"));
    if (m_serviceController.serviceEnabled()) {
        const Status started = co_await m_serviceController.fetchStartInit();
        if (!started)
            co_return started;
    } else {
        const Result<bool> started = co_await controllers().service().initClashCoreConfig();
        if (!started)
            co_return started.error();
        // A core that did not come up has said why on the status line already.
        if (!started.value())
            co_return coreNotRunningError();
    }
    m_global.updateMsg(I18n::text("status_core_ready"));
    co_return Status{};
}

QCoro::Task<void> ConnectionService::coreInit()
{
    QPointer<ConnectionService> self(this);
    const std::optional<Error> failure = co_await failureOf(initCore());
    if (!self || !failure)
        co_return;
    m_global.updateMsg(I18n::text("status_failed"));
    m_global.handleApiError(toldFailure("error_core_init_failed", *failure));
}

// ---- connecting ----

void ConnectionService::switchSelectedNode()
{
    const auto &node = m_global.selectedNode();
    // Not awaited: the node switch completes on its own.
    m_global.switchNode(node ? node->name.value_or(QString()) : QString());
}

QCoro::Task<Status> ConnectionService::reloadCore()
{
    QPointer<ConnectionService> self(this);
    m_global.updateMsg(I18n::text("status_core_reloading"));
    Status reloaded;
    if (serviceRunning()) {
        reloaded = co_await m_serviceController.reloadClashCore();
    } else if (coreRunning()) {
        reloaded = co_await controllers().service().reloadClashCore();
    } else {
        m_global.updateMsg(coreNotRunning());
        co_return Status{};
    }
    if (!self || !reloaded)
        co_return reloaded;
    m_global.updateMsg(I18n::text("status_core_reloaded"));
    switchSelectedNode();
    co_return Status{};
}

QCoro::Task<void> ConnectionService::reloadClashCore()
{
    QPointer<ConnectionService> self(this);
    const std::optional<Error> failure = co_await failureOf(reloadCore());
    if (self && failure)
        m_global.handleApiError(toldFailure("error_reload_failed", *failure));
}

QCoro::Task<Status> ConnectionService::connectSteps(bool viaService, bool &coreSwitched)
{
    QPointer<ConnectionService> self(this);
    const auto gone = [] { return Error::plain(QStringLiteral("connection service gone")); };

    // The core loads the node configuration.
    if (viaService) {
        // Without a core under the service there is nothing to load the file into.
        if (m_serviceController.coreStatus() != RunningState::running)
            co_return coreNotRunningError();
        if (const Status made = co_await m_global.makeProxy(); !made)
            co_return made;
        if (!self)
            co_return gone();
        coreSwitched = true;
        if (const Status reloaded = co_await m_serviceController.reloadClashCore(); !reloaded)
            co_return reloaded;
    } else if (coreRunning()) {
        if (const Status made = co_await m_global.makeProxy(); !made)
            co_return made;
        if (!self)
            co_return gone();
        coreSwitched = true;
        if (const Status reloaded = co_await reloadCore(); !reloaded)
            co_return reloaded;
    }
    if (!self)
        co_return gone();

    // The node: chosen automatically when none is, and made the core's selection.
    if (const Status node = co_await m_global.updateNode(); !node)
        co_return node;
    if (!self)
        co_return gone();
    // The switch above reports nothing; a node the core does not have (left out of the node
    // file, for example of a kind the core cannot use) must not end in a connection that
    // quietly goes elsewhere.
    if (coreSwitched && m_global.selectedNode()) {
        const QString name = m_global.selectedNode()->name.value_or(QString());
        const QString group = m_global.proxyMode() == QStringLiteral("global") ? QStringLiteral("GLOBAL")
                                                                                : QStringLiteral("proxy");
        const bool taken = co_await controllers().core().fetchSetProxieGroup(group, name);
        if (!self)
            co_return gone();
        if (!taken)
            co_return Error::plain(QStringLiteral("the core has no node ") + name)
                .said(I18n::fill("error_node_unusable", {{QStringLiteral("name"), name}}));
    }

    // Give the core a moment with the new selection before traffic goes to it.
    if (m_switchDelay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may end up to 5 % early
        timer.start(m_switchDelay);
        co_await timer;
        if (!self)
            co_return gone();
    }

    // The traffic.
    if (viaService) {
        if (const Status on = co_await m_serviceController.fetchSetProxy(); !on)
            co_return on;
    } else {
        if (!coreRunning())
            co_return coreNotRunningError();
        if (const Status opened = co_await m_global.openProxy(); !opened)
            co_return opened;
    }
    co_return Status{};
}

// After a failed connect nothing stays half-switched: the core goes back to the start-up
// configuration, and in service mode the service's answer settles whether it is still there.
QCoro::Task<void> ConnectionService::rollBack(bool viaService, bool coreSwitched)
{
    QPointer<ConnectionService> self(this);
    if (coreSwitched) {
        Status back;
        if (viaService)
            back = co_await m_serviceController.stopClash();
        else
            back = co_await controllers().service().stopClash();
        if (!self)
            co_return;
        if (!back)
            consoleLine(QStringLiteral("connect roll-back: ") + back.error().text());
    }
    if (viaService)
        co_await m_serviceController.isCanOperationService();
}

QCoro::Task<void> ConnectionService::startConnection()
{
    QPointer<ConnectionService> self(this);
    std::optional<Error> failure;
    bool viaService = false;
    bool coreSwitched = false;
    try {
        m_onStatus(ConnectionStatus::connecting);
        m_global.updateMsg(I18n::text("status_connecting"));
        viaService = serviceRunning();
        const Status status = co_await connectSteps(viaService, coreSwitched);
        if (!self)
            co_return;
        if (status) {
            m_onStatus(ConnectionStatus::connected);
            m_global.updateMsg(I18n::text("status_connected"));
            m_global.setConnected(true);
            co_return;
        }
        failure = status.error();
        m_onStatus(ConnectionStatus::disconnected);
        co_await rollBack(viaService, coreSwitched);
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        failure = thrown(error);
        m_onStatus(ConnectionStatus::disconnected);
    }
    m_global.setConnected(false);
    m_global.handleApiError(toldFailure("error_connect_failed", failure.value_or(Error::general(QString()))));
}

// ---- disconnecting ----

QCoro::Task<void> ConnectionService::stopConnection()
{
    QPointer<ConnectionService> self(this);
    std::optional<Error> failure;
    const auto note = [&failure](const Status &status) {
        if (!status && !failure)
            failure = status.error();
    };
    try {
        m_onStatus(ConnectionStatus::disconnected);
        m_global.updateMsg(I18n::text("status_disconnecting"));
        // Every step is tried even when one before it failed: the system proxy must not stay
        // pointed at a core that no longer carries the traffic.
        if (serviceRunning()) {
            note(co_await m_serviceController.stopClash());
            if (!self)
                co_return;
            note(co_await m_serviceController.fetchSetProxyStop());
            if (!self)
                co_return;
            if (failure)
                co_await m_serviceController.isCanOperationService();
        } else if (coreRunning()) {
            note(co_await controllers().service().stopClash());
            if (!self)
                co_return;
            note(co_await m_global.closeProxy());
            if (!failure)
                m_global.updateMsg(I18n::text("status_core_reloaded"));
        } else {
            m_global.updateMsg(coreNotRunning());
            // A core that has gone away must not keep the desktop's traffic.
            if (m_global.systemProxyOn())
                note(co_await m_global.closeProxy());
        }
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        failure = thrown(error);
    }
    m_global.setConnected(false);
    m_onStatus(ConnectionStatus::disconnected);
    if (!failure)
        m_global.updateMsg(I18n::text("status_disconnected"));
    else
        m_global.handleApiError(toldFailure("error_disconnect_failed", *failure));
}

}  // namespace vorta
