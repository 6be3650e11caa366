#pragma once
// Turns the home screen's one button into the sequences that bring a connection up and down,
// and prepares the core when the home screen opens. In service mode the privileged service runs
// the core and switches the system proxy; otherwise the client does both itself. Either way the
// core keeps running between connections: connecting points it at "proxy.yaml", disconnecting
// back at "init_proxy.yaml".

#include "app/common/result.h"
#include "app/service/connectionstatus.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

namespace vorta {

class GlobalController;
class ServiceController;

class ConnectionService : public QObject {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(ConnectionStatus)>;

    // `serviceController` defaults to the registered one.
    ConnectionService(GlobalController &globalState, StatusCallback onStatus,
                      ServiceController *serviceController = nullptr, QObject *parent = nullptr);

    // None of these fails: each reports its failure through the global error text.
    QCoro::Task<void> coreInit();
    QCoro::Task<void> startConnection();
    QCoro::Task<void> reloadClashCore();
    QCoro::Task<void> stopConnection();

    // The pause between pointing the core at the node and switching the traffic to it.
    void setSwitchDelay(std::chrono::milliseconds delay) { m_switchDelay = delay; }
    std::chrono::milliseconds switchDelay() const { return m_switchDelay; }

private:
    bool serviceRunning() const;
    bool coreRunning() const;
    QCoro::Task<Status> initCore();
    QCoro::Task<Status> connectSteps(bool viaService, bool &coreSwitched);
    QCoro::Task<Status> reloadCore();
    QCoro::Task<void> rollBack(bool viaService, bool coreSwitched);
    void switchSelectedNode();
    QCoro::Task<void> onCoreLost();
    QCoro::Task<Status> verifyOurCore();

    GlobalController &m_global;
    StatusCallback m_onStatus;
    ServiceController &m_serviceController;
    std::chrono::milliseconds m_switchDelay = std::chrono::seconds(2);
};

}  // namespace vorta
