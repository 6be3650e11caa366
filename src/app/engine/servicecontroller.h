#pragma once
// The client of our privileged service: installs and removes it (with administrator rights),
// probes it, and drives it over its small HTTP interface on loopback: start and stop the core it
// runs for us, and switch the system proxy and DNS on and off. While the service is installed
// and answering, the client is in service mode; as a CoreHost it is then where the core runs.

#include "app/base/result.h"
#include "app/engine/corehost.h"
#include "app/engine/runningstate.h"
#include "app/platform/adminlauncher.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace vorta {

class ClashService;

class ServiceController : public CoreHost {
    Q_OBJECT
    Q_PROPERTY(vorta::RunningState coreStatus READ coreStatus NOTIFY coreStatusChanged)
    Q_PROPERTY(vorta::RunningState serviceStatus READ serviceStatus NOTIFY serviceStatusChanged)
    Q_PROPERTY(bool serviceEnabled READ serviceEnabled NOTIFY serviceEnabledChanged)
    Q_PROPERTY(bool serviceIsRuning READ serviceIsRuning NOTIFY serviceStatusChanged)
    Q_PROPERTY(QString serviceAddress READ serviceAddress NOTIFY serviceAddressChanged)
public:
    // The waits of installation and removal. The defaults give the service manager, the old
    // core and the ports time to settle; tests shorten them.
    struct Pauses {
        std::chrono::milliseconds afterCoreStop = std::chrono::seconds(3);    // install: old core gone
        std::chrono::milliseconds beforePorts = std::chrono::seconds(2);      // uninstall: service gone
        std::chrono::milliseconds beforeInitConfig = std::chrono::seconds(2);
        std::chrono::milliseconds beforeCoreStart = std::chrono::seconds(5);
        std::chrono::milliseconds serviceWait = std::chrono::seconds(10);     // install: until "info" answers
        std::chrono::milliseconds probeInterval = std::chrono::milliseconds(100);
    };

    // `ownCore` is the core the client runs itself: it gives way when the service is installed
    // and takes over again when it is removed. `launcher` defaults to this platform's way of
    // getting administrator rights.
    ServiceController(ConfigController &config, CoreController &core, ClashService &ownCore,
                      std::unique_ptr<AdminLauncher> launcher = nullptr, QObject *parent = nullptr);
    ~ServiceController() override;

    RunningState coreStatus() const { return m_coreStatus; }
    RunningState serviceStatus() const { return m_serviceStatus; }
    bool serviceEnabled() const { return m_serviceEnabled; }
    bool serviceIsRuning() const { return m_serviceStatus == RunningState::running; }
    QString serviceAddress() const { return m_serviceAddress; }

    // Takes the service's address from the settings' servicePort.
    QCoro::Task<void> initConfig();
    // Probes the service with "info": true when it answers 200.
    QCoro::Task<bool> isCanOperationService();
    // Installs (on) or removes (off) the service and settles the state; never fails.
    QCoro::Task<void> serviceModeSwitch(bool on, CoreModes modes = {});
    QCoro::Task<Status> install(CoreModes modes = {});
    QCoro::Task<Status> uninstall(CoreModes modes = {});
    // Has the service start the core with the start-up configuration. The outcome is also shown
    // on the status line and in coreStatus.
    QCoro::Task<Status> fetchStartInit(CoreModes modes = {});
    QCoro::Task<Status> fetchStop();
    // System proxy (and in TUN mode the DNS server) on and off through the service.
    QCoro::Task<Status> fetchSetProxy(CoreModes modes = {});
    QCoro::Task<Status> fetchSetProxyStop(CoreModes modes = {});

    // --- CoreHost: the core the service runs, the traffic switched by the service ---
    bool coreRunning() const override { return m_coreStatus == RunningState::running; }
    QCoro::Task<Status> startCore(CoreModes modes) override { return fetchStartInit(std::move(modes)); }
    QCoro::Task<Status> trafficOn(CoreModes modes) override { return fetchSetProxy(std::move(modes)); }
    QCoro::Task<Status> trafficOff(CoreModes modes) override { return fetchSetProxyStop(std::move(modes)); }
    // Whatever a failed request left behind, the service's answer tells where things stand.
    QCoro::Task<void> settle() override;
    QCoro::Task<void> shutDown() override;
    bool loadsByContent() const override { return true; }

    // For the tray: runs serviceModeSwitch without being awaited.
    Q_INVOKABLE void requestServiceModeSwitch(bool on) { requestServiceModeSwitch(on, CoreModes{}); }
    void requestServiceModeSwitch(bool on, CoreModes modes);

    // The entries of the system proxy's bypass list sent with "on", joined as the service expects.
    static QString bypassText();
    // The command lines handed to the administrator launcher.
    static QStringList installArguments(qint64 servicePort);
    static QStringList uninstallArguments();

    void setPauses(const Pauses &pauses) { m_pauses = pauses; }
    const Pauses &pauses() const { return m_pauses; }
    // How long one request may take before the service counts as not answering. Starting and
    // stopping the core get longer: the service waits for the old core to end and the new one
    // to settle before it answers.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    void setCoreRequestTimeout(std::chrono::milliseconds timeout) { m_coreRequestTimeout = timeout; }

    static constexpr const char *kUserAgent = "vorta-desk/0.0.1";

signals:
    void coreStatusChanged();
    void serviceStatusChanged();
    void serviceEnabledChanged();
    void serviceAddressChanged();

private:
    // One answer of the service, or why there is none.
    struct Reply {
        int status = 0;
        QByteArray body;
        QString failure;  // set when there is no answer (refused, dropped, timed out)
        bool answered() const { return failure.isEmpty(); }
    };

    QCoro::Task<Reply> post(QString path, QByteArray body = {});
    QCoro::Task<Reply> post(QString path, QByteArray body, std::chrono::milliseconds timeout);
    static Status replyStatus(const QString &path, const Reply &reply);
    QCoro::Task<bool> waitForService();
    // The two halves of fetchStartInit: "stop" and the start-up file on free ports, then "start".
    QCoro::Task<Status> writeInitConfig(CoreModes modes);
    QCoro::Task<Status> sendStart();
    QCoro::Task<void> pause(std::chrono::milliseconds duration);

    void setCoreStatus(RunningState state);
    void setServiceStatus(RunningState state);
    void setServiceEnabled(bool enabled);

    ClashService &m_ownCore;
    std::unique_ptr<AdminLauncher> m_launcher;
    QNetworkAccessManager m_client;
    QString m_serviceAddress;
    RunningState m_coreStatus = RunningState::stoped;
    RunningState m_serviceStatus = RunningState::stoped;
    bool m_serviceEnabled = false;
    Pauses m_pauses;
    std::chrono::milliseconds m_requestTimeout = std::chrono::seconds(5);
    std::chrono::milliseconds m_coreRequestTimeout = std::chrono::seconds(20);
};

}  // namespace vorta
