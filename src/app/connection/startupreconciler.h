#pragma once
// Puts right, once at start-up and before the core is prepared, what an earlier run that ended
// without its exit sequence (a crash, SIGKILL, a power cut) left on the machine, as its journal
// tells it:
// - its core: ended, when the journal's pid still is that core (same executable, our user, same
//   start), so the new core gets the ports. A pid that now belongs to another program is never
//   touched. (Adopting the old core instead would need its controller secret, which is never
//   written to a file.)
// - the desktop proxy it switched on: the user's own settings come back (or, with nothing of
//   theirs remembered, only what points at the old core is switched off);
// - what it asked the privileged service to switch on: the service is asked to switch it off.

#include "app/platform/processinspector.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

namespace vorta {

class GlobalController;
class ServiceController;
struct JournalCore;

class StartupReconciler : public QObject {
    Q_OBJECT
public:
    // `inspector` defaults to this platform's.
    StartupReconciler(GlobalController &global, ServiceController &service,
                      std::unique_ptr<ProcessInspector> inspector = nullptr, QObject *parent = nullptr);
    ~StartupReconciler() override;

    QCoro::Task<void> run();
    bool done() const { return m_done; }
    // Returns at once when run() has finished, else when it does.
    QCoro::Task<void> waitUntilDone();

signals:
    void finished();

private:
    QCoro::Task<void> endLeftoverCore(JournalCore core);
    QCoro::Task<void> restoreDesktopProxy();
    QCoro::Task<void> switchServiceOff();

    GlobalController &m_global;
    ServiceController &m_service;
    std::unique_ptr<ProcessInspector> m_inspector;
    bool m_done = false;
};

}  // namespace vorta
