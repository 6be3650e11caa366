#pragma once
// The client of our privileged service: installs and removes it (with administrator rights),
// probes it, and drives it over its small HTTP interface on loopback: start and stop the core it
// runs for us, and switch the system proxy and DNS on and off. While the service is installed
// and answering, the client is in service mode.

#include "app/clash/mode/runningstate.h"
#include "app/common/result.h"
#include "app/controller/controllerbase.h"
#include "app/platform/adminlauncher.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace vorta {

class ServiceController : public ControllerBase {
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

    // `launcher` defaults to this platform's way of getting administrator rights.
    explicit ServiceController(std::unique_ptr<AdminLauncher> launcher = nullptr, QObject *parent = nullptr);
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
    QCoro::Task<void> serviceModeSwitch(bool on);
    QCoro::Task<Status> install();
    QCoro::Task<Status> uninstall();
    // Has the service start the core with the start-up configuration. The outcome is also shown
    // on the status line and in coreStatus.
    QCoro::Task<Status> fetchStartInit();
    QCoro::Task<Status> fetchStop();
    // System proxy (and in TUN mode the DNS server) on and off through the service.
    QCoro::Task<Status> fetchSetProxy();
    QCoro::Task<Status> fetchSetProxyStop();
    // "off" for a run whose route mode is given (a crashed run's, at start-up).
    QCoro::Task<Status> fetchSetProxyStop(bool tun);
    // Points the core that the service runs at the node configuration, with one retry.
    QCoro::Task<Status> reloadClashCore();
    // Points the core that the service runs back at the start-up configuration.
    QCoro::Task<Status> stopClash();

    // For the tray: runs serviceModeSwitch without being awaited.
    Q_INVOKABLE void requestServiceModeSwitch(bool on);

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
    // The two halves of fetchStartInit: the start-up file, then "stop" and "start".
    QCoro::Task<Status> writeInitConfig();
    QCoro::Task<Status> sendStart();
    QCoro::Task<Status> loadSelectedIntoCore();
    QCoro::Task<void> pause(std::chrono::milliseconds duration);
    void showStatus(const QString &text);

    void setCoreStatus(RunningState state);
    void setServiceStatus(RunningState state);
    void setServiceEnabled(bool enabled);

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
