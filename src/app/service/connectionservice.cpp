#include "app/service/connectionservice.h"

#include "app/clash/service/clashservice.h"
#include "app/controller/configcontroller.h"
#include "app/controller/controllers.h"
#include "app/controller/corecontroller.h"
#include "app/controller/globalcontroller.h"
#include "app/controller/servicecontroller.h"
#include "app/service/startupreconciler.h"
#include "app/utils/detached.h"
#include "app/utils/logger.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <exception>

namespace vorta {

namespace {

const QString kCoreNotRunning = QStringLiteral("内核启动失败");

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
      m_serviceController(serviceController ? *serviceController : controllers().cc_service())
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
    m_global.updateMsg(restored ? QStringLiteral("内核已退出,连接已断开,系统代理已恢复")
                                : QStringLiteral("内核已退出,系统代理恢复失败: ") + restored.error().text());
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
    QPointer<ConnectionService> self(this);
    m_global.updateMsg(QStringLiteral("正在初始化核心..."));
    // A core left by a crashed run still holds the ports until start-up has ended it.
    if (StartupReconciler *reconciler = m_global.startupReconciler()) {
        co_await reconciler->waitUntilDone();
        if (!self)
            co_return Error::plain(QStringLiteral("connection service gone"));
    }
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
            co_return Error::plain(kCoreNotRunning);
    }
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

QCoro::Task<Status> ConnectionService::reloadCore()
{
    QPointer<ConnectionService> self(this);
    m_global.updateMsg(QStringLiteral("正在重新加载内核..."));
    Status reloaded;
    if (serviceRunning()) {
        reloaded = co_await m_serviceController.reloadClashCore();
    } else if (coreRunning()) {
        reloaded = co_await controllers().service().reloadClashCore();
    } else {
        m_global.updateMsg(kCoreNotRunning);
        co_return Status{};
    }
    if (!self || !reloaded)
        co_return reloaded;
    m_global.updateMsg(QStringLiteral("内核已重新加载"));
    switchSelectedNode();
    co_return Status{};
}

QCoro::Task<void> ConnectionService::reloadClashCore()
{
    QPointer<ConnectionService> self(this);
    const QString failure = co_await failureOf(reloadCore());
    if (self && !failure.isEmpty())
        m_global.handleApiError(QStringLiteral("重新加载内核失败: ") + failure);
}

QCoro::Task<Status> ConnectionService::connectSteps(bool viaService, bool &coreSwitched)
{
    QPointer<ConnectionService> self(this);
    const auto gone = [] { return Error::plain(QStringLiteral("connection service gone")); };

    // The core loads the node configuration.
    if (viaService) {
        // Without a core under the service there is nothing to load the file into.
        if (m_serviceController.coreStatus() != RunningState::running)
            co_return Error::plain(kCoreNotRunning);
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
            co_return Error::plain(QStringLiteral("所选节点无法使用: ") + name);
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

    // The core the desktop's traffic is about to go to must be ours: it answers our secret and
    // listens on the mixed port the system proxy will name.
    if (coreSwitched) {
        if (const Status ours = co_await verifyOurCore(); !ours)
            co_return ours;
        if (!self)
            co_return gone();
    }

    // The traffic.
    if (viaService) {
        if (const Status on = co_await m_serviceController.fetchSetProxy(); !on)
            co_return on;
    } else {
        if (!coreRunning())
            co_return Error::plain(kCoreNotRunning);
        if (const Status opened = co_await m_global.openProxy(); !opened)
            co_return opened;
    }
    co_return Status{};
}

QCoro::Task<Status> ConnectionService::verifyOurCore()
{
    CoreController &core = controllers().core();
    const Status read = co_await core.updateConfig();
    if (!read)
        co_return Error::plain(QStringLiteral("内核校验失败: ") + read.error().text());
    const int expected = controllers().config().clashCoreMixedPort();
    if (core.clashCoreConfig().mixedPort != expected)
        co_return Error::plain(QStringLiteral("内核未监听混合端口 %1").arg(expected));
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
    // A failed or timed-out "on" may have been carried out in part: "off" puts it back.
    if (viaService && m_global.journal().entry().serviceOn) {
        const Status off = co_await m_serviceController.fetchSetProxyStop();
        if (!self)
            co_return;
        if (!off)
            consoleLine(QStringLiteral("connect roll-back: ") + off.error().text());
    }
    if (viaService)
        co_await m_serviceController.isCanOperationService();
}

QCoro::Task<void> ConnectionService::startConnection()
{
    QPointer<ConnectionService> self(this);
    QString failure;
    bool viaService = false;
    bool coreSwitched = false;
    try {
        m_onStatus(ConnectionStatus::connecting);
        m_global.updateMsg(QStringLiteral("正在启动连接..."));
        viaService = serviceRunning();
        const Status status = co_await connectSteps(viaService, coreSwitched);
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
        co_await rollBack(viaService, coreSwitched);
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
        // Every step is tried even when one before it failed: the system proxy must not stay
        // pointed at a core that no longer carries the traffic.
        if (serviceRunning()) {
            note(co_await m_serviceController.stopClash());
            if (!self)
                co_return;
            note(co_await m_serviceController.fetchSetProxyStop());
            if (!self)
                co_return;
            if (!failure.isEmpty())
                co_await m_serviceController.isCanOperationService();
        } else if (coreRunning()) {
            note(co_await controllers().service().stopClash());
            if (!self)
                co_return;
            note(co_await m_global.closeProxy());
            if (failure.isEmpty())
                m_global.updateMsg(QStringLiteral("内核已重新加载"));
        } else {
            m_global.updateMsg(kCoreNotRunning);
            // A core that has gone away must not keep the desktop's traffic.
            if (m_global.systemProxyOn())
                note(co_await m_global.closeProxy());
        }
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
