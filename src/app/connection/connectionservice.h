#pragma once
// Turns the home screen's one button into the sequences that bring a connection up and down,
// and prepares the core when the home screen opens. In service mode the privileged service runs
// the core and switches the system proxy; otherwise the client does both itself. Which of the two
// hosts does it is decided by CoreHostChoice; the sequences here are the same for both. Either way
// the core keeps running between connections: connecting points it at "proxy.yaml",
// disconnecting back at "init_proxy.yaml".

#include "app/base/result.h"
#include "app/connection/connectionstatus.h"
#include "app/connection/corehostchoice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

namespace vorta {

class CoreHost;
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
    QCoro::Task<Status> initCore();
    QCoro::Task<Status> connectSteps(CoreHost &host, bool &coreSwitched, bool &trafficAttempted);
    // Has the host's core load "proxy.yaml"; `thenSwitchNode` starts the node switch after it
    // without waiting.
    QCoro::Task<Status> reloadCore(CoreHost &host, bool thenSwitchNode);
    QCoro::Task<void> rollBack(CoreHost &host, bool coreSwitched, bool trafficAttempted);
    void switchSelectedNode();
    QCoro::Task<void> onCoreLost();
    QCoro::Task<Status> verifyOurCore();

    GlobalController &m_global;
    StatusCallback m_onStatus;
    CoreHostChoice m_hosts;
    std::chrono::milliseconds m_switchDelay = std::chrono::seconds(2);
};

}  // namespace vorta
