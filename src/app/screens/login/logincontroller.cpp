/*
 * Runs the login screen: on init it subscribes to the global error text, shows any error already
 * pending, and starts two reads of stored data, the saved local user and the saved system
 * configuration. `submit` picks login or registration by `m_isRegister`, and `send` posts the
 * e-mail and password. On success with a token, `send` stores the token and the local user, then
 * asks navigation to open home in place of login. Failures go to the global controller's
 * `handleApiError`, and `presentError` shows each message once in a dialog. Each coroutine checks
 * a `QPointer` after every await, because the controller can be disposed while suspended.
 */
#include "app/screens/login/logincontroller.h"

#include "app/base/loghelper.h"
#include "app/i18n/i18n.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/connection/controllers.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/account/records/jsonmapper.h"
#include "app/screens/common/browser.h"
#include "app/screens/common/navigation.h"
#include "app/account/apiservice.h"
#include "app/base/credentialmask.h"
#include "app/screens/apppages.h"
#include "app/base/detached.h"

#include <QPointer>
#include <QTimer>

namespace vorta {

// A null `api` or `preferences` falls back to the process-wide instance; both are held by
// reference, so they must outlive the controller.
LoginController::LoginController(ApiService *api, SharedPreferencesUtil *preferences, QObject *parent)
    : ControllerBase(parent),
      m_api(api ? *api : ApiService::_instance()),
      m_preferences(preferences ? *preferences : SharedPreferencesUtil::_singleton())
{
    // `credentialsRemembered` only reads store availability, so the store's change signal is
    // passed on as that property's notify signal.
    connect(&m_preferences, &SharedPreferencesUtil::secureStoreAvailableChanged, this,
            &LoginController::credentialsRememberedChanged);
}

bool LoginController::credentialsRemembered() const
{
    return m_preferences.secureStoreAvailable();
}

LoginController::~LoginController() = default;

void LoginController::onInit()
{
    ControllerBase::onInit();
    connect(&controllers().global(), &GlobalController::errorMessageChanged, this, &LoginController::scheduleErrorDialog);
    // The signal fires only on later changes; this call shows an error that was already set before
    // the screen opened.
    scheduleErrorDialog();
    // Both reads are started without waiting, and neither depends on the other.
    startDetached(fetchLocalUser(), QStringLiteral("LoginController.fetchLocalUser"));
    startDetached(fetchSysConfig(), QStringLiteral("LoginController.fetchSysConfig"));
}

QCoro::Task<void> LoginController::fetchLocalUser()
{
    // Once the route leaves the stack, the controller can be destroyed while the read is
    // suspended; no member is touched after that.
    QPointer<LoginController> self(this);
    const std::optional<QString> stored = co_await m_preferences.getString(StoredKeys::localUser);
    if (!self)
        co_return;
    // With no stored entry, or one that parses to nothing, `m_localUser` keeps its default fields.
    if (stored) {
        const Result<std::optional<LocalUser>> user = jsonmapper::read<LocalUser>(*stored);
        if (!user) {
            controllers().global().handleApiError(user.error());
        } else if (user.value()) {
            m_localUser = *user.value();
            LogHelper::instance().d(m_localUser.email ? maskEmail(*m_localUser.email) : QStringLiteral("null"));
        }
    }
    setIsLoading(false);
}

QCoro::Task<void> LoginController::fetchSysConfig()
{
    QPointer<LoginController> self(this);
    const std::optional<QString> stored = co_await m_preferences.getString(StoredKeys::sysconfig);
    // A missing entry keeps the default configuration, so `resetAddress` stays empty and no change
    // is signalled.
    if (!self || !stored)
        co_return;
    const Result<std::optional<SysConfig>> config = jsonmapper::read<SysConfig>(*stored);
    if (!config) {
        controllers().global().handleApiError(config.error());
        co_return;
    }
    if (config.value()) {
        m_sysConfig = *config.value();
        emit sysConfigChanged();
    }
}

QCoro::Task<void> LoginController::fetchLogin(QString email, QString password)
{
    co_await send(Kind::Login, std::move(email), std::move(password));
}

QCoro::Task<void> LoginController::fetchRegLogin(QString email, QString password)
{
    co_await send(Kind::Register, std::move(email), std::move(password));
}

QCoro::Task<void> LoginController::send(Kind kind, QString email, QString password)
{
    // Empty fields are rejected before loading is set, so this path never blocks a later submit.
    if (email.isEmpty() || password.isEmpty()) {
        controllers().global().handleApiError(I18n::text("login_empty_fields"));
        co_return;
    }
    QPointer<LoginController> self(this);
    setIsLoading(true);

    nlohmann::ordered_json params;
    params["email"] = email.toStdString();
    params["password"] = password.toStdString();
    Result<LoginMode> answer = Error::general(QString());
    if (kind == Kind::Login)
        answer = co_await m_api.login(std::move(params));
    else
        answer = co_await m_api.reg(std::move(params));
    if (!self)
        co_return;
    // Loading is cleared on failure so `submit` accepts the next attempt.
    if (!answer) {
        controllers().global().handleApiError(answer.error());
        setIsLoading(false);
        co_return;
    }

    m_loginMode = answer.value();
    // An answer without a token stores nothing and still leads on to home.
    if (m_loginMode.accessToken) {
        // Both entries go to the secure credential store, never to the plain preferences.
        co_await m_preferences.setString(StoredKeys::token, *m_loginMode.accessToken);
        // Each store write is an await, so the guard is repeated after each one.
        if (!self)
            co_return;
        LocalUser user;
        user.email = email;
        user.password = password;
        user.accessToken = m_loginMode.accessToken;
        co_await m_preferences.setString(StoredKeys::localUser, jsonmapper::write(user));
        if (!self)
            co_return;
        m_localUser = user;
    }
    navigation::replaceLater(Routes::login, Routes::home);
    setIsLoading(false);
}

void LoginController::submit(const QString &email, const QString &password)
{
    // A second tap while a request is in flight is dropped, not queued.
    if (m_isLoading)
        return;
    // The mode is read when the tap happens; toggling later does not change the request already
    // started.
    startDetached(m_isRegister ? fetchRegLogin(email, password) : fetchLogin(email, password),
                  QStringLiteral("LoginController.submit"));
}

void LoginController::toggleMode()
{
    m_isRegister = !m_isRegister;
    emit isRegisterChanged();
}

void LoginController::openPasswordReset()
{
    browser::open(resetAddress());
}

void LoginController::scheduleErrorDialog()
{
    // `m_errorScheduled` merges several error changes that arrive before the timer fires into one
    // dialog.
    if (m_errorScheduled || controllers().global().errorMessage().isEmpty())
        return;
    m_errorScheduled = true;
    // Once the frame showing the current state is drawn.
    QTimer::singleShot(0, this, &LoginController::presentError);
}

void LoginController::presentError()
{
    // The flag is cleared first, so an error raised while the dialog is up schedules a new one.
    m_errorScheduled = false;
    GlobalController &global = controllers().global();
    const QString text = global.errorMessage();
    // The text may have been cleared between scheduling and firing.
    if (text.isEmpty())
        return;
    // Clearing emits `errorMessageChanged` again, which reaches `scheduleErrorDialog`; it returns
    // on the empty text, so the same message is not shown twice.
    global.setErrorMessage(QString());
    // The answer changes nothing.
    startDetached(
        controllers().dialog().showNormalDialog(I18n::text("dialog_cancel"), text, I18n::text("dialog_confirm")),
        QStringLiteral("LoginController error dialog"));
}

// Equal values emit nothing, so QML bindings are not re-evaluated needlessly.
void LoginController::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

}  // namespace vorta
