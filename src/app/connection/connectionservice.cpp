#include "app/connection/connectionservice.h"

#include "app/base/detached.h"
#include "app/base/logger.h"
#include "app/connection/globalcontroller.h"
#include "app/connection/startupreconciler.h"
#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/i18n/failuretext.h"
#include "app/i18n/i18n.h"
#include "app/connection/controllers.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <exception>

namespace vorta {

namespace {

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
      m_hosts(controllers().service(), serviceController ? *serviceController : controllers().cc_service())
{
    if (!m_onStatus)
        m_onStatus = [](ConnectionStatus) {};
    connect(&controllers().service(), &ClashService::coreLost, this,
            [this] { startDetached(onCoreLost(), QStringLiteral("ConnectionService.onCoreLost")); });
}

// Our core ended by itself while the machine's traffic went through it: nothing may keep
// pointing at it. The user sees why the connection is gone and can connect again.
QCoro::Task<void> ConnectionService::onCoreLost()
{
    QPointer<ConnectionService> self(this);
    if (!m_global.connected() && !m_global.systemProxyOn())
        co_return;
    const Status restored = co_await m_global.closeProxy();
    if (!self)
        co_return;
    m_global.setConnected(false);
    m_onStatus(ConnectionStatus::disconnected);
    m_global.updateMsg(restored ? I18n::text("status_core_lost")
                                : I18n::fill("status_core_lost_proxy_failed",
                                             {{QStringLiteral("reason"), failureText(restored.error())}}));
}

// The core the desktop's traffic is about to go to must be ours: it answers our secret and
// listens on the mixed port the system proxy will name.
QCoro::Task<Status> ConnectionService::verifyOurCore()
{
    CoreController &core = controllers().core();
    const Status read = co_await core.updateConfig();
    const int expected = controllers().config().clashCoreMixedPort();
    if (!read || core.clashCoreConfig().mixedPort != expected) {
        const QString detail = read ? QStringLiteral("the core reports mixed port %1, not %2")
                                          .arg(core.clashCoreConfig().mixedPort)
                                          .arg(expected)
                                    : read.error().text();
        co_return Error::plain(QStringLiteral("not our core: ") + detail).said(I18n::text("error_core_not_ours"));
    }
    co_return Status{};
}

// ---- opening the home screen ----

QCoro::Task<Status> ConnectionService::initCore()
{
    QPointer<ConnectionService> self(this);
    m_global.updateMsg(I18n::text("status_core_initialising"));
    // A core left by a crashed run holds the ports until start-up has ended it.
    if (StartupReconciler *reconciler = m_global.startupReconciler()) {
        co_await reconciler->waitUntilDone();
        if (!self)
            co_return Error::plain(QStringLiteral("connection service gone"));
    }
    const Status started = co_await m_hosts.forStart().startCore(m_global.coreModes());
    if (!started)
        co_return started;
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

QCoro::Task<Status> ConnectionService::reloadCore(CoreHost &host, bool thenSwitchNode)
{
    QPointer<ConnectionService> self(this);
    m_global.updateMsg(I18n::text("status_core_reloading"));
    if (!host.coreRunning()) {
        m_global.updateMsg(CoreHost::coreNotRunningText());
        co_return Status{};
    }
    const Status reloaded = co_await host.reloadClashCore();
    if (!self || !reloaded)
        co_return reloaded;
    m_global.updateMsg(I18n::text("status_core_reloaded"));
    if (thenSwitchNode)
        switchSelectedNode();
    co_return Status{};
}

QCoro::Task<void> ConnectionService::reloadClashCore()
{
    QPointer<ConnectionService> self(this);
    const std::optional<Error> failure = co_await failureOf(reloadCore(m_hosts.current(), true));
    if (self && failure)
        m_global.handleApiError(toldFailure("error_reload_failed", *failure));
}

QCoro::Task<Status> ConnectionService::connectSteps(CoreHost &host, bool &coreSwitched, bool &trafficAttempted)
{
    QPointer<ConnectionService> self(this);
    const auto gone = [] { return Error::plain(QStringLiteral("connection service gone")); };

    // The core loads the node configuration. Without a core the connect fails below, once the
    // node is chosen.
    if (host.coreRunning()) {
        if (const Status made = co_await m_global.makeProxy(); !made)
            co_return made;
        if (!self)
            co_return gone();
        coreSwitched = true;
        if (const Status reloaded = co_await reloadCore(host, false); !reloaded)
            co_return reloaded;
        if (!self)
            co_return gone();
    }

    // The node: chosen automatically when none is, and made the core's selection, once.
    const Result<bool> taken = co_await m_global.selectNodeInCore();
    if (!self)
        co_return gone();
    if (!taken)
        co_return taken.error();
    // A node the core does not have (left out of the node file, for example of a kind the core
    // cannot use) must not end in a connection that quietly goes elsewhere.
    if (coreSwitched && m_global.selectedNode() && !*taken) {
        const QString name = m_global.selectedNode()->name.value_or(QString());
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

    if (!host.coreRunning())
        co_return CoreHost::coreNotRunningError();
    if (coreSwitched) {
        if (const Status ours = co_await verifyOurCore(); !ours)
            co_return ours;
        if (!self)
            co_return gone();
    }

    // The traffic. From here a failure may have switched part of it: the roll-back switches it off.
    trafficAttempted = true;
    co_return co_await host.trafficOn(m_global.coreModes());
}

// After a failed connect nothing stays half-switched: the core goes back to the start-up
// configuration, and the host finds out where things stand.
QCoro::Task<void> ConnectionService::rollBack(CoreHost &host, bool coreSwitched, bool trafficAttempted)
{
    QPointer<ConnectionService> self(this);
    // A failed or timed-out switch (the service's "on") may have been carried out in part.
    if (trafficAttempted) {
        const Status off = co_await host.trafficOff(m_global.coreModes());
        if (!self)
            co_return;
        if (!off)
            consoleLine(QStringLiteral("connect roll-back: ") + off.error().text());
    }
    if (coreSwitched) {
        const Status back = co_await host.stopClash();
        if (!self)
            co_return;
        if (!back)
            consoleLine(QStringLiteral("connect roll-back: ") + back.error().text());
    }
    co_await host.settle();
}

QCoro::Task<void> ConnectionService::startConnection()
{
    QPointer<ConnectionService> self(this);
    std::optional<Error> failure;
    bool coreSwitched = false;
    bool trafficAttempted = false;
    try {
        m_onStatus(ConnectionStatus::connecting);
        m_global.updateMsg(I18n::text("status_connecting"));
        CoreHost &host = m_hosts.current();
        const Status status = co_await connectSteps(host, coreSwitched, trafficAttempted);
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
        co_await rollBack(host, coreSwitched, trafficAttempted);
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
        CoreHost &host = m_hosts.current();
        const bool coreRunning = host.coreRunning();
        if (!coreRunning)
            m_global.updateMsg(CoreHost::coreNotRunningText());
        // Every step is tried even when one before it failed: the system proxy must not stay
        // pointed at a core that no longer carries the traffic.
        note(co_await host.stopClash());
        if (!self)
            co_return;
        note(co_await host.trafficOff(m_global.coreModes()));
        if (!self)
            co_return;
        if (failure)
            co_await host.settle();
        else if (coreRunning)
            m_global.updateMsg(I18n::text("status_core_reloaded"));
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
