#pragma once
// The home screen's side of the account operations: each one is bound to the global state and
// shows its failure through the global error text instead of passing it on. Also carries the
// log-out rule.

#include "app/account/records/sysconfig.h"
#include "app/account/records/user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace vorta {

class ApiService;
class GlobalController;
class SharedPreferencesUtil;

class NetworkService : public QObject {
    Q_OBJECT
public:
    explicit NetworkService(GlobalController &global, ApiService *api = nullptr,
                            SharedPreferencesUtil *preferences = nullptr, QObject *parent = nullptr);

    // Selects the account's node. Returns the empty text on success, else the failure's text
    // form (shown by the caller).
    QCoro::Task<QString> fetchAuthUser();
    QCoro::Task<std::optional<User>> fetchUserinfo();
    QCoro::Task<void> fetchNode();
    // The stored "sysconfig"; no request is sent.
    QCoro::Task<std::optional<SysConfig>> fetchUserSysConfig();
    // Refused while connected; otherwise forgets the token, tells the service and asks for the
    // login screen (the stored login stays, to fill in the e-mail address again).
    QCoro::Task<void> outlogin();

signals:
    // The screen to show instead of the current one ("/login" after a log-out).
    void replaceRouteRequested(const QString &route);

private:
    GlobalController &m_global;
    ApiService &m_api;
    SharedPreferencesUtil &m_preferences;
};

}  // namespace vorta
