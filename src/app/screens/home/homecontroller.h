#pragma once
// The home screen: the account, the four link images, the local proxy address, the connect button
// with its state, the status line, the selected node, the proxy mode and the version. Opening it
// loads the account and the node list and prepares the core; the button connects and disconnects.

#include "app/base/controllerbase.h"
#include "app/account/records/localuser.h"
#include "app/account/records/sysconfig.h"
#include "app/account/records/user.h"
#include "app/connection/connectionstatus.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace vorta {

class ApiService;
class ConnectionService;
class GlobalController;
class NetworkService;
class UserService;

class HomeController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // "disconnected", "connecting", "stopped" or "connected".
    Q_PROPERTY(QString connectionStatus READ connectionStatusName NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString userName READ GetUserName NOTIFY accountChanged)
    Q_PROPERTY(QString trafficText READ GetTraffic NOTIFY accountChanged)
    Q_PROPERTY(QString expiryText READ GetExpiredAt NOTIFY accountChanged)
    Q_PROPERTY(QString nodeText READ GetNode NOTIFY nodeTextChanged)
    Q_PROPERTY(QString httpText READ getHttp NOTIFY proxyAddressChanged)
    Q_PROPERTY(QString socketText READ getSocket NOTIFY proxyAddressChanged)
    // The link images' asset paths, in the order of ImageType.
    Q_PROPERTY(QStringList imageLinks READ imageLinks CONSTANT)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY modeIndexChanged)
    Q_PROPERTY(vorta::GlobalController *globalController READ globalController CONSTANT)
public:
    enum class ImageType { CUSTOMER, PROMOTION, TUTORIAL, RENEWAL };
    Q_ENUM(ImageType)

    // `api` defaults to the process-wide account service.
    explicit HomeController(ApiService *api = nullptr, QObject *parent = nullptr);
    ~HomeController() override;

    void onInit() override;
    // Schedules the opening load for the next turn of the event loop.
    void init();
    // The opening load: account, stored configuration and login, node list, core.
    QCoro::Task<void> openingLoad();

    bool isLoading() const { return m_isLoading; }
    ConnectionStatus connectionStatus() const { return m_connectionStatus; }
    QString connectionStatusName() const;
    const User &user() const { return m_user; }
    const SysConfig &sysConfig() const { return m_sysConfig; }
    const LocalUser &localUser() const { return m_localUser; }
    GlobalController *globalController() const { return &m_global; }
    NetworkService &networkService() { return *m_networkService; }
    ConnectionService *connectionService() { return m_connectionService.get(); }

    // The connection orchestration reports the button's state here.
    void updateStatus(ConnectionStatus status);
    // The connect button.
    QCoro::Task<void> handleButtonClick();
    // Opens the link of one image in the browser.
    QCoro::Task<void> onImageTap(ImageType type);
    void RouteNode();

    QString GetUserName() const;
    QString GetTraffic() const;
    QString GetExpiredAt() const;
    QString GetNode() const;
    QString getHttp() const;
    QString getSocket() const;
    QStringList imageLinks() const;
    static QString imageLink(ImageType type);
    int modeIndex() const;

    // Pause at the end of the opening load (tests shorten it).
    void setSettleDelay(std::chrono::milliseconds delay) { m_settleDelay = delay; }

    // QML entry points (fire and forget; failures reach the error dialog or the status line).
    Q_INVOKABLE void connectButton();
    Q_INVOKABLE void refreshUser();
    Q_INVOKABLE void tapImage(int type);
    Q_INVOKABLE void openNodes() { RouteNode(); }
    Q_INVOKABLE void openConnections();
    Q_INVOKABLE void refreshNodes();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void selectMode(int index);

signals:
    void isLoadingChanged();
    void connectionStatusChanged();
    void accountChanged();
    void nodeTextChanged();
    void proxyAddressChanged();
    void modeIndexChanged();

private:
    void setIsLoading(bool loading);
    // Hands the heap pages freed by a finished piece of work back to the system shortly after.
    void returnFreedMemorySoon();
    void scheduleErrorDialog();
    void presentError();
    QCoro::Task<void> errorDialog(QString text);
    QCoro::Task<void> refreshUserTask();

    GlobalController &m_global;
    ApiService &m_api;
    std::unique_ptr<NetworkService> m_networkService;
    std::unique_ptr<UserService> m_userService;
    std::unique_ptr<ConnectionService> m_connectionService;
    bool m_isLoading = false;
    bool m_errorScheduled = false;
    LocalUser m_localUser;
    User m_user;
    SysConfig m_sysConfig;
    ConnectionStatus m_connectionStatus = ConnectionStatus::disconnected;
    std::chrono::milliseconds m_settleDelay = std::chrono::seconds(3);
};

}  // namespace vorta
