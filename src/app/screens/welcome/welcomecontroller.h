#pragma once
// The first screen: asks the account service whether a newer client exists and offers it, then
// fetches and stores the service's system configuration and goes on to the login screen, or to
// the home screen when an access token is stored. Failures are offered for retry in a dialog.

#include "app/base/controllerbase.h"
#include "app/account/records/sysconfig.h"
#include "app/account/records/updateversion.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vorta {

class ApiService;
class SharedPreferencesUtil;

class WelcomeController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showUpdate READ showUpdate NOTIFY showUpdateChanged)
public:
    // `api` and `preferences` default to the process-wide ones.
    explicit WelcomeController(ApiService *api = nullptr, SharedPreferencesUtil *preferences = nullptr,
                               QObject *parent = nullptr);
    ~WelcomeController() override;

    void onInit() override;

    bool isLoading() const { return m_isLoading; }
    QString statusText() const { return m_statusText; }
    QString errorMessage() const { return m_errorMessage; }
    bool showUpdate() const { return m_showUpdate; }
    const SysConfig &sysConfig() const { return m_sysConfig; }
    const UpdateVersion &versionInfo() const { return m_versionInfo; }

    // The update check; unless an update is offered, goes on with fetchSysConfig.
    QCoro::Task<void> fetchUpdateVersion();
    // Fetches and stores the system configuration, then leaves for "/login" or "/home".
    QCoro::Task<void> fetchSysConfig();

signals:
    void isLoadingChanged();
    void statusTextChanged();
    void errorMessageChanged();
    void showUpdateChanged();

private:
    void setIsLoading(bool loading);
    void setStatusText(const QString &text);
    void setErrorMessage(const QString &text);
    void setShowUpdate(bool show);
    // Dialogs wait until the frame that shows the new state has been drawn.
    void scheduleDialogs();
    void presentDialogs();
    QCoro::Task<void> errorDialog(QString text);
    QCoro::Task<void> updateDialog();

    ApiService &m_api;
    SharedPreferencesUtil &m_preferences;
    bool m_isLoading = true;
    SysConfig m_sysConfig;
    UpdateVersion m_versionInfo;
    QString m_errorMessage;
    QString m_statusText;
    bool m_showUpdate = false;
    bool m_dialogsScheduled = false;
};

}  // namespace vorta
