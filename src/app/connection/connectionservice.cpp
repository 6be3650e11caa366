#include "app/connection/connectionservice.h"

#include "app/base/logger.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/clashservice.h"
#include "app/engine/servicecontroller.h"
#include "app/startup/controllers.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <exception>

namespace vorta {

namespace {

QString textOf(const std::exception &error)
{
    return QStringLiteral("Exception: ") + QString::fromLocal8Bit(error.what());
}

// Runs one step and puts its failure, returned or thrown, into words; empty when it succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<Status> step)
{
    try {
        const Status status = co_await std::move(step);
        if (status)
            co_return QString();
        co_return status.error().text();
    } catch (const std::exception &error) {
        co_return textOf(error);
    }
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
}

// ---- opening the home screen ----

QCoro::Task<Status> ConnectionService::initCore()
{
    m_global.updateMsg(QStringLiteral("正在初始化核心..."));
    const Status started = co_await m_hosts.forStart().startCore(m_global.coreModes());
    if (!started)
        co_return started;
    m_global.updateMsg(QStringLiteral("核心初始化完成"));
    co_return Status{};
}

QCoro::Task<void> ConnectionService::coreInit()
{
    QPointer<ConnectionService> self(this);
    const QString failure = co_await failureOf(initCore());
    if (!self || failure.isEmpty())
        co_return;
    m_global.updateMsg(QStringLiteral("失败..."));
    m_global.handleApiError(QStringLiteral("核心初始化失败: ") + failure);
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
    m_global.updateMsg(QStringLiteral("正在重新加载内核..."));
    if (!host.coreRunning()) {
        m_global.updateMsg(CoreHost::coreNotRunningText());
        co_return Status{};
    }
    const Status reloaded = co_await host.reloadClashCore();
    if (!self || !reloaded)
        co_return reloaded;
    m_global.updateMsg(QStringLiteral("内核已重新加载"));
    if (thenSwitchNode)
        switchSelectedNode();
    co_return Status{};
}

QCoro::Task<void> ConnectionService::reloadClashCore()
{
    QPointer<ConnectionService> self(this);
    const QString failure = co_await failureOf(reloadCore(m_hosts.current(), true));
    if (self && !failure.isEmpty())
        m_global.handleApiError(QStringLiteral("重新加载内核失败: ") + failure);
}

QCoro::Task<Status> ConnectionService::connectSteps(CoreHost &host, bool &coreSwitched)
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
    if (coreSwitched && m_global.selectedNode() && !*taken)
        co_return Error::plain(QStringLiteral("所选节点无法使用: ") + m_global.selectedNode()->name.value_or(QString()));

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
    if (!host.coreRunning())
        co_return Error::plain(CoreHost::coreNotRunningText());
    co_return co_await host.trafficOn(m_global.coreModes());
}

// After a failed connect nothing stays half-switched: the core goes back to the start-up
// configuration, and the host finds out where things stand.
QCoro::Task<void> ConnectionService::rollBack(CoreHost &host, bool coreSwitched)
{
    QPointer<ConnectionService> self(this);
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
    QString failure;
    bool coreSwitched = false;
    try {
        m_onStatus(ConnectionStatus::connecting);
        m_global.updateMsg(QStringLiteral("正在启动连接..."));
        CoreHost &host = m_hosts.current();
        const Status status = co_await connectSteps(host, coreSwitched);
        if (!self)
            co_return;
        if (status) {
            m_onStatus(ConnectionStatus::connected);
            m_global.updateMsg(QStringLiteral("连接成功"));
            m_global.setConnected(true);
            co_return;
        }
        failure = status.error().text();
        m_onStatus(ConnectionStatus::disconnected);
        co_await rollBack(host, coreSwitched);
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        failure = textOf(error);
        m_onStatus(ConnectionStatus::disconnected);
    }
    m_global.setConnected(false);
    m_global.handleApiError(QStringLiteral("连接失败: ") + failure);
}

// ---- disconnecting ----

QCoro::Task<void> ConnectionService::stopConnection()
{
    QPointer<ConnectionService> self(this);
    QString failure;
    const auto note = [&failure](const Status &status) {
        if (!status && failure.isEmpty())
            failure = status.error().text();
    };
    try {
        m_onStatus(ConnectionStatus::disconnected);
        m_global.updateMsg(QStringLiteral("正在断开连接..."));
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
        if (!failure.isEmpty())
            co_await host.settle();
        else if (coreRunning)
            m_global.updateMsg(QStringLiteral("内核已重新加载"));
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        failure = textOf(error);
    }
    m_global.setConnected(false);
    m_onStatus(ConnectionStatus::disconnected);
    if (failure.isEmpty())
        m_global.updateMsg(QStringLiteral("已断开连接"));
    else
        m_global.handleApiError(QStringLiteral("断开连接失败: ") + failure);
}

}  // namespace vorta
