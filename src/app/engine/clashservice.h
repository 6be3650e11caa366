#pragma once
// The core process that the client runs itself (when the privileged service is not in use):
// writing the core's configuration files, starting the core and waiting until its REST
// interface answers, switching it between the start-up and the node configuration, and
// stopping it. The process state is published as runningState. As a CoreHost it switches the
// traffic through the desktop's own system proxy.

#include "app/account/records/nodemode.h"
#include "app/base/result.h"
#include "app/engine/corehost.h"
#include "app/engine/runningstate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace vorta {

struct CoreFileSettings;

// The desktop's system proxy as the client's own core reaches it: the global state switches it
// and keeps its flag. An empty function leaves the proxy alone.
struct DesktopProxySwitch {
    std::function<QCoro::Task<Status>()> open;
    std::function<QCoro::Task<Status>()> close;
    std::function<bool()> isOn;
};

class ClashService : public CoreHost {
    Q_OBJECT
    Q_PROPERTY(vorta::RunningState runningState READ runningState NOTIFY runningStateChanged)
    Q_PROPERTY(bool clashServiceIsRuning READ clashServiceIsRuning NOTIFY runningStateChanged)
public:
    ClashService(ConfigController &config, CoreController &core, DesktopProxySwitch proxy = {},
                 QObject *parent = nullptr);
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
    QCoro::Task<Result<bool>> initClashCoreConfig(CoreModes modes = {});
    // Starts the core with the selected file and waits until its REST interface answers.
    QCoro::Task<Result<bool>> startClashCore();
    // Clears the system proxy and ends the core.
    QCoro::Task<void> stopClashCore();

    // --- CoreHost ---
    bool coreRunning() const override { return clashServiceIsRuning(); }
    // initClashCoreConfig, with a core that did not come up as an error.
    QCoro::Task<Status> startCore(CoreModes modes) override;
    QCoro::Task<Status> trafficOn(CoreModes modes) override;
    QCoro::Task<Status> trafficOff(CoreModes modes) override;
    QCoro::Task<void> shutDown() override { return stopClashCore(); }

    // --- configuration files ---
    QCoro::Task<Result<QString>> generateYamlConfig(QList<NodeMode> nodes, CoreModes modes = {});
    QCoro::Task<Status> saveConfigToFile(QString path, QList<NodeMode> nodes, CoreModes modes = {});
    QCoro::Task<Status> makeInitConfig(CoreModes modes = {});
    QCoro::Task<Status> updatePorts();
    // Another program on our mixed or controller port: the next core, ours or the service's,
    // moves to the next free ones.
    void movePortsIfTaken();

    // How long a start waits for the core's interface, and how often it asks.
    void setStartTimeout(std::chrono::milliseconds timeout) { m_startTimeout = timeout; }
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    static Status writeFileAtomically(const QString &path, const QByteArray &content);

signals:
    void runningStateChanged();
    // The core we run ended by itself while it was running (not stopped by us).
    void coreLost();

private:
    void setRunningState(RunningState state);
    CoreFileSettings fileSettings(const CoreModes &modes) const;
    QCoro::Task<void> retireProcess();
    QCoro::Task<bool> launch(const QString &program, const QStringList &arguments);
    QCoro::Task<void> recordStarted(QPointer<QProcess> process);
    bool coreHasExited() const;
    Status writeConfig(const QString &path, const QString &text);

    DesktopProxySwitch m_proxy;
    RunningState m_runningState = RunningState::stoped;
    QPointer<QProcess> m_process;
    std::optional<int> m_exitCode;
    qint64 m_pid = 0;
    bool m_stopRequested = false;
    std::chrono::milliseconds m_startTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds m_pollInterval = std::chrono::milliseconds(200);
};

}  // namespace vorta
