#pragma once
// The core process that the client runs itself (when the privileged service is not in use):
// writing the core's configuration files, starting the core and waiting until its REST
// interface answers, switching it between the start-up and the node configuration, and
// stopping it. The process state is published as runningState.

#include "app/clash/mode/runningstate.h"
#include "app/common/result.h"
#include "app/controller/controllerbase.h"
#include "app/data/model/nodemode.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <chrono>
#include <optional>



namespace vorta {

struct CoreFileSettings;

class ClashService : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(vorta::RunningState runningState READ runningState NOTIFY runningStateChanged)
    Q_PROPERTY(bool clashServiceIsRuning READ clashServiceIsRuning NOTIFY runningStateChanged)
public:
    explicit ClashService(QObject *parent = nullptr);
    ~ClashService() override;

    RunningState runningState() const { return m_runningState; }
    bool clashServiceIsRuning() const { return m_runningState == RunningState::running; }
    // The core process of the last start; kept after it ends and after a stop.
    QProcess *process() const { return m_process; }
    // The exit code of that process once it has ended.
    std::optional<int> exitCode() const { return m_exitCode; }

    // --- process lifecycle ---
    // Selects and writes "init_proxy.yaml", starts the core and reads its version. True when the
    // core runs; errors of writing the file or reading it back reach the caller.
    QCoro::Task<Result<bool>> initClashCoreConfig();
    // Starts the core with the selected file and waits until its REST interface answers.
    QCoro::Task<Result<bool>> startClashCore();
    // Points the running core at "proxy.yaml", with one retry.
    QCoro::Task<Status> reloadClashCore();
    // Points the running core back at "init_proxy.yaml"; the core keeps running.
    QCoro::Task<Status> stopClash();
    // Clears the system proxy and ends the core.
    QCoro::Task<void> stopClashCore();

    // --- configuration files ---
    QCoro::Task<Result<QString>> generateYamlConfig(QList<NodeMode> nodes);
    QCoro::Task<Status> saveConfigToFile(QString path, QList<NodeMode> nodes);
    QCoro::Task<Status> makeInitConfig();
    QCoro::Task<Status> updatePorts();

    // How long a start waits for the core's interface, and how often it asks.
    void setStartTimeout(std::chrono::milliseconds timeout) { m_startTimeout = timeout; }
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    static Status writeFileAtomically(const QString &path, const QByteArray &content);

signals:
    void runningStateChanged();
    // Every status text this service shows (also handed to the global status line).
    void statusShown(const QString &text);
    // The core we run ended by itself while it was running (not stopped by us).
    void coreLost();

private:
    void setRunningState(RunningState state);
    void showStatus(const QString &text);
    CoreFileSettings fileSettings() const;
    QCoro::Task<Status> loadSelectedIntoCore();
    QCoro::Task<void> retireProcess();
    QCoro::Task<bool> launch(const QString &program, const QStringList &arguments);
    QCoro::Task<void> recordStarted(QPointer<QProcess> process);
    // Another program on our mixed or controller port: our core moves to the next free ones.
    void movePortsIfTaken();
    bool coreHasExited() const;
    Status writeConfig(const QString &path, const QString &text);

    RunningState m_runningState = RunningState::stoped;
    QPointer<QProcess> m_process;
    std::optional<int> m_exitCode;
    qint64 m_pid = 0;
    bool m_stopRequested = false;
    std::chrono::milliseconds m_startTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds m_pollInterval = std::chrono::milliseconds(200);
};

}  // namespace vorta
