/*
 * Reads the last run's journal and undoes three kinds of leftover in a fixed order: the core
 * first, then the desktop proxy, then the privileged service's settings. Each step runs only when
 * the journal says it is needed; for the proxy, the remembered proxy file also counts. When all
 * steps return while this object still exists, m_done is set and finished() is emitted, which is
 * what waitUntilDone() lets other code await.
 */
#include "app/connection/startupreconciler.h"

#include "app/settings/networkjournal.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/platform/processinspector.h"
#include "app/base/logger.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <csignal>
#include <unistd.h>

namespace vorta {

namespace {
constexpr auto kEndWait = std::chrono::seconds(3);  // a core ending on SIGTERM
// Polling interval while waiting for a signalled core. With the three-second wait, that is about
// sixty checks before each escalation.
constexpr auto kPoll = std::chrono::milliseconds(50);
}  // namespace

StartupReconciler::StartupReconciler(GlobalController &global, ServiceController &service,
                                     std::unique_ptr<ProcessInspector> inspector, QObject *parent)
    : QObject(parent), m_global(global), m_service(service), m_inspector(std::move(inspector))
{
    if (!m_inspector)
        m_inspector = ProcessInspector::create();
}

StartupReconciler::~StartupReconciler() = default;

QCoro::Task<void> StartupReconciler::waitUntilDone()
{
    // Checking m_done first matters: finished() has already been emitted once run() is through, so
    // awaiting the signal then would never return.
    if (!m_done)
        co_await qCoro(this, &StartupReconciler::finished);
}

QCoro::Task<void> StartupReconciler::run()
{
    QPointer<StartupReconciler> self(this);
    NetworkJournal &journal = m_global.journal();
    const JournalEntry entry = journal.load();
    if (!entry.empty())
        consoleLine(QStringLiteral("start-up: putting right what the last run left"));

    if (entry.core) {
        co_await endLeftoverCore(*entry.core);
        if (!self)
            co_return;
        // The core is dropped from the journal whatever endLeftoverCore concluded (ended, left
        // alone or still running), so a later start does not try that pid again.
        journal.forgetCore();
    }
    // The user's own proxy is remembered beside the journal until it is put back, also when the
    // journal itself was lost.
    if (entry.desktopProxyOn || QFileInfo::exists(GlobalController::proxyMemoryFile())) {
        co_await restoreDesktopProxy();
        if (!self)
            co_return;
    }
    if (entry.serviceOn) {
        co_await switchServiceOff();
        if (!self)
            co_return;
    }
    m_done = true;
    emit finished();
}

QCoro::Task<void> StartupReconciler::endLeftoverCore(JournalCore core)
{
    QPointer<StartupReconciler> self(this);
    ProcessIdentity expected;
    expected.pid = core.pid;
    expected.executable = core.executable;
    expected.uid = core.uid;
    expected.startToken = core.startToken;

    const auto found = co_await m_inspector->identify(core.pid);
    if (!self)
        co_return;
    if (!found) {
        consoleLine(QStringLiteral("start-up: the last run's core has ended"));
        co_return;
    }
    // The process counts as the old core only if ProcessInspector's sameProcess accepts it against
    // the identity built from the journal and the journal's uid is the current user's. A pid that
    // fails either check is never signalled.
    if (!found->sameProcess(expected) || expected.uid != ::getuid()) {
        consoleLine(QStringLiteral("start-up: pid %1 is no core of ours now; left alone").arg(core.pid));
        co_return;
    }
    consoleLine(QStringLiteral("start-up: ending the last run's core (pid %1)").arg(core.pid));
    ::kill(pid_t(core.pid), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    bool signalled = false;
    while (true) {
        co_await QCoro::sleepFor(kPoll);
        if (!self)
            co_return;
        const auto still = co_await m_inspector->identify(core.pid);
        if (!self)
            co_return;
        if (!still || !still->sameProcess(expected))
            co_return;
        // Escalation runs in two rounds. SIGTERM goes out at 0 s; if the same process is still
        // there after 3 s, it gets SIGKILL and the clock restarts; if it survives another 3 s
        // (about 6 s in all), the loop gives up. It leaves early as soon as the pid is gone or
        // belongs to another process.
        if (clock.elapsed() >= std::chrono::milliseconds(kEndWait).count()) {
            if (signalled)
                break;
            ::kill(pid_t(core.pid), SIGKILL);
            signalled = true;
            clock.restart();
        }
    }
    consoleLine(QStringLiteral("start-up: the last run's core (pid %1) did not end").arg(core.pid));
}

QCoro::Task<void> StartupReconciler::restoreDesktopProxy()
{
    const JournalEntry &entry = m_global.journal().entry();
    // With nothing of the user's remembered, only what points at the last run's core goes.
    const int port = entry.proxyPort > 0 ? entry.proxyPort : controllers().config().clashCoreMixedPort();
    const QString host = entry.proxyHost.isEmpty() ? QStringLiteral("127.0.0.1") : entry.proxyHost;
    m_global.proxyManager().setOwnAddress(host, port);
    const Status restored = co_await m_global.closeProxy();
    if (restored) {
        consoleLine(QStringLiteral("start-up: the desktop proxy is back as the user had it"));
        // The journal is marked only on success, so a failed restore leaves desktopProxyOn set and
        // is tried again at the next start.
        m_global.journal().recordDesktopProxy(false);
    } else {
        consoleLine(QStringLiteral("start-up: the desktop proxy could not be put back: ") + restored.error().text());
    }
}

QCoro::Task<void> StartupReconciler::switchServiceOff()
{
    QPointer<StartupReconciler> self(this);
    // "off" as the crashed run's "on" was sent: with the DNS server put back in TUN mode.
    CoreModes modes;
    // Otherwise the default-constructed CoreModes go out unchanged.
    if (!m_global.journal().entry().serviceDns.isEmpty())
        modes.routeMode = QStringLiteral("tun");
    const bool answering = co_await m_service.isCanOperationService();
    if (!self)
        co_return;
    if (!answering) {
        consoleLine(QStringLiteral("start-up: the service does not answer; it is asked again at the next start"));
        co_return;
    }
    const Status off = co_await m_service.fetchSetProxyStop(modes);
    if (self && off)
        consoleLine(QStringLiteral("start-up: the service switched off what the last run switched on"));
}

}  // namespace vorta
