#pragma once
// The core process that the service runs: one at a time, its output appended to a capped log.
// Every end of a core is reported with ended(), whether it was asked to stop or not.

#include "app/base/result.h"
#include "app/base/asyncmutex.h"
#include "helper/corelaunch.h"
#include "helper/corelog.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

namespace vorta::service {

class CoreRunner : public QObject {
    Q_OBJECT
public:
    explicit CoreRunner(QString logFile, QObject *parent = nullptr);
    ~CoreRunner() override;

    bool running() const;
    // Stops a running core first. Fails when the core cannot be started or ends at once.
    QCoro::Task<Status> start(CoreLaunch launch);
    QCoro::Task<void> stop();

Q_SIGNALS:
    void ended(int exitCode, bool asked);

private:
    QCoro::Task<void> stopLocked();
    QString m_logFile;
    CoreLog m_log;
    QPointer<QProcess> m_process;
    AsyncMutex m_mutex;
};

}  // namespace vorta::service
