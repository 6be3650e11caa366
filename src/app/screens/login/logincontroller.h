#pragma once
// The login screen: signs in or registers with an e-mail address and a password, stores the
// access token and the login (in the secure credential store) and opens the home screen. Account
// failures reach the global error text and are shown once in a dialog.

#include "app/base/controllerbase.h"
#include "app/account/records/localuser.h"
#include "app/account/records/loginmode.h"
#include "app/account/records/sysconfig.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vorta {

class ApiService;
class SharedPreferencesUtil;

class LoginController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isRegister READ isRegister NOTIFY isRegisterChanged)
    // The password-reset page; empty when the stored configuration has none.
    Q_PROPERTY(QString resetAddress READ resetAddress NOTIFY sysConfigChanged)
    // False when the desktop offers no secure credential store: the sign-in then lasts this run.
    Q_PROPERTY(bool credentialsRemembered READ credentialsRemembered NOTIFY credentialsRememberedChanged)
public:
    // `api` and `preferences` default to the process-wide ones.
    explicit LoginController(ApiService *api = nullptr, SharedPreferencesUtil *preferences = nullptr,
                             QObject *parent = nullptr);
    ~LoginController() override;

    void onInit() override;

    bool isLoading() const { return m_isLoading; }
    bool isRegister() const { return m_isRegister; }
    QString resetAddress() const { return m_sysConfig.userReset.value_or(QString()); }
    bool credentialsRemembered() const;
    const LoginMode &loginMode() const { return m_loginMode; }
    const LocalUser &localUser() const { return m_localUser; }
    const SysConfig &sysConfig() const { return m_sysConfig; }

    QCoro::Task<void> fetchLocalUser();
    QCoro::Task<void> fetchSysConfig();
    QCoro::Task<void> fetchLogin(QString email, QString password);
    QCoro::Task<void> fetchRegLogin(QString email, QString password);

    // QML entry points.
    // The main button: login or registration by the mode; ignored while a submit runs.
    Q_INVOKABLE void submit(const QString &email, const QString &password);
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void openPasswordReset();

signals:
    void isLoadingChanged();
    void isRegisterChanged();
    void sysConfigChanged();
    void credentialsRememberedChanged();

private:
    enum class Kind { Login, Register };
    QCoro::Task<void> send(Kind kind, QString email, QString password);
    void setIsLoading(bool loading);
    void scheduleErrorDialog();
    void presentError();

    ApiService &m_api;
    SharedPreferencesUtil &m_preferences;
    bool m_isLoading = false;
    bool m_isRegister = false;
    bool m_errorScheduled = false;
    LoginMode m_loginMode;
    LocalUser m_localUser;
    SysConfig m_sysConfig;
};

}  // namespace vorta
