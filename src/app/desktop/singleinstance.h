#pragma once
// One client per user session. The first launch holds a lock file and listens on a local socket
// beside it; a later launch finds the lock held, asks the first one to show its window and ends
// without touching anything (no settings, no core, no system proxy). The lock dies with its
// process, so a crashed client never blocks the next start. The key includes HOME, so test
// programs with their own HOME do not see each other.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace vorta {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the session's client from now on.
    bool claim();
    // For a later launch: asks the running client to show its window. False when none answered.
    QCoro::Task<bool> raiseFirst();

    QString socketPath() const { return m_base + QStringLiteral(".sock"); }

signals:
    // A later launch asked for the window.
    void raiseRequested();

private:
    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

}  // namespace vorta
