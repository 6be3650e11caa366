/*
 * Runs the version check and then the configuration fetch as one detached coroutine started from
 * onInit. Every coroutine holds a QPointer and stops if the controller died while it was
 * suspended. A failure or an available update is stored in a property whose setter schedules
 * dialogs for a later event-loop turn. Those dialogs either retry fetchSysConfig or open the
 * download page. A successful fetch stores the configuration and replaces the welcome route with
 * home or login.
 */
#include "app/screens/welcome/welcomecontroller.h"

#include "app/i18n/i18n.h"
#include "app/settings/versionconfig.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/connection/controllers.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/account/records/jsonmapper.h"
#include "app/screens/common/browser.h"
#include "app/screens/common/navigation.h"
#include "app/account/apiservice.h"
#include "app/screens/apppages.h"
#include "app/base/detached.h"

#include <QPointer>
#include <QTimer>

namespace vorta {

// A null argument falls back to the process-wide instance. Only references are kept, so the
// services must outlive the controller.
WelcomeController::WelcomeController(ApiService *api, SharedPreferencesUtil *preferences, QObject *parent)
    : ControllerBase(parent),
      m_api(api ? *api : ApiService::_instance()),
      m_preferences(preferences ? *preferences : SharedPreferencesUtil::_singleton())
{
}

WelcomeController::~WelcomeController() = default;

void WelcomeController::onInit()
{
    ControllerBase::onInit();
    startDetached(fetchUpdateVersion(), QStringLiteral("WelcomeController.fetchUpdateVersion"));
}

QCoro::Task<void> WelcomeController::fetchUpdateVersion()
{
    // Members are touched after each co_await only when this pointer is still set.
    QPointer<WelcomeController> self(this);
    setStatusText(I18n::text("welcome_checking_version"));
    setIsLoading(true);

    nlohmann::ordered_json params;
    params["tag"] = "mac";
    params["appverion"] = kAppVersion;
    Result<UpdateVersion> answer = co_await m_api.fetchUpdateVersion(std::move(params));
    if (!self)
        co_return;

    bool goOn = true;
    if (answer) {
        m_versionInfo = answer.value();
        // Only the value 1 offers an update; any other value goes straight on to the
        // configuration.
        if (m_versionInfo.versionupdate == 1) {
            setStatusText(I18n::text("welcome_update_found"));
            setShowUpdate(true);
            // The update dialog decides whether to go on.
            goOn = false;
        } else {
            setShowUpdate(false);
        }
    } else {
        setShowUpdate(false);
        setStatusText(I18n::text("welcome_version_failed"));
    }
    setIsLoading(false);
    setStatusText(I18n::text("welcome_version_done"));

    // After the version step's own last word, so the status line follows the configuration step.
    if (goOn)
        co_await fetchSysConfig();
}

QCoro::Task<void> WelcomeController::fetchSysConfig()
{
    QPointer<WelcomeController> self(this);
    setStatusText(I18n::text("welcome_fetching_config"));
    setIsLoading(true);

    Result<SysConfig> config = co_await m_api.fetchSysConfig();
    if (!self)
        co_return;
    if (!config) {
        setIsLoading(false);
        setStatusText(I18n::text("welcome_config_failed"));
        // The global controller turns the error into text, and that text is then taken from it and
        // cleared there. This way it appears only in this screen's retry dialog.
        GlobalController &global = controllers().global();
        global.handleApiError(config.error());
        const QString text = global.errorMessage();
        global.setErrorMessage(QString());
        setErrorMessage(text);
        co_return;
    }

    m_sysConfig = config.value();
    // The configuration is saved as JSON under the sysconfig key before the token is read and
    // navigation happens.
    co_await m_preferences.setString(StoredKeys::sysconfig, jsonmapper::write(m_sysConfig));
    if (!self)
        co_return;
    const std::optional<QString> token = co_await m_preferences.getString(StoredKeys::token);
    if (!self)
        co_return;
    // Only a missing token means "not signed in"; an empty one still leads home.
    navigation::replaceLater(Routes::welcome, token ? Routes::home : Routes::login);
    setIsLoading(false);
    setStatusText(I18n::text("welcome_config_done"));
}

void WelcomeController::scheduleDialogs()
{
    // Several setter calls in the same turn, such as an error and an update together, collapse
    // into one presentDialogs call.
    if (m_dialogsScheduled)
        return;
    m_dialogsScheduled = true;
    // Because the timer has this as its context, it does not fire if the controller is destroyed
    // first.
    QTimer::singleShot(0, this, &WelcomeController::presentDialogs);
}

void WelcomeController::presentDialogs()
{
    // The flag is cleared first so that setters called while the dialogs run can schedule again.
    m_dialogsScheduled = false;
    if (!m_errorMessage.isEmpty()) {
        const QString text = m_errorMessage;
        // Clearing the message before the dialog lets a later failure with the same text trigger a
        // new dialog.
        setErrorMessage(QString());
        startDetached(errorDialog(text), QStringLiteral("WelcomeController error dialog"));
    }
    if (m_showUpdate) {
        setShowUpdate(false);
        startDetached(updateDialog(), QStringLiteral("WelcomeController update dialog"));
    }
}

QCoro::Task<void> WelcomeController::errorDialog(QString text)
{
    QPointer<WelcomeController> self(this);
    const std::optional<bool> answer =
        co_await controllers().dialog().showNormalDialog(I18n::text("dialog_cancel"), text,
                                                         I18n::text("dialog_confirm"));
    // Only an explicit confirm retries. Cancelling, or a dismissal that yields no answer, stops
    // here.
    if (!self || answer != true)
        co_return;
    co_await fetchSysConfig();
}

QCoro::Task<void> WelcomeController::updateDialog()
{
    QPointer<WelcomeController> self(this);
    // Without an appmsg from the service, the default update text is shown.
    const QString message = m_versionInfo.appmsg.value_or(I18n::text("update_message_default"));
    const std::optional<bool> answer =
        co_await controllers().dialog().showNormalDialog(I18n::text("update_skip"), message,
                                                         I18n::text("update_confirm"));
    if (!self)
        co_return;
    // Skipping or dismissing the dialog falls through to the configuration fetch.
    if (answer == true) {
        // The download page opens; the screen stays where it is.
        if (m_versionInfo.appdownload)
            browser::open(*m_versionInfo.appdownload);
        co_return;
    }
    co_await fetchSysConfig();
}

void WelcomeController::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void WelcomeController::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void WelcomeController::setErrorMessage(const QString &text)
{
    if (m_errorMessage != text) {
        m_errorMessage = text;
        emit errorMessageChanged();
    }
    // A non-empty text schedules dialogs even when it equals the current one, so repeating the
    // same failure still shows a dialog.
    if (!text.isEmpty())
        scheduleDialogs();
}

void WelcomeController::setShowUpdate(bool show)
{
    if (m_showUpdate != show) {
        m_showUpdate = show;
        emit showUpdateChanged();
    }
    if (show)
        scheduleDialogs();
}

}  // namespace vorta
