/*
 * Adapts the account calls for the home screen. Each method awaits ApiService or the stored
 * preferences, then either passes its result on or hands the failure to the global controller,
 * which shows it. Every method takes a QPointer to itself before awaiting, so that after an await
 * it touches the global state only while this service still exists.
 */
#include "app/connection/networkservice.h"

#include "app/base/loghelper.h"
#include "app/i18n/failuretext.h"
#include "app/i18n/i18n.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/connection/globalcontroller.h"
#include "app/account/records/jsonmapper.h"
#include "app/account/apiservice.h"

#include <QPointer>

namespace vorta {

// A null api or preferences pointer falls back to the process-wide instance. Both are held as
// references, so whatever is passed in must outlive this service.
NetworkService::NetworkService(GlobalController &global, ApiService *api, SharedPreferencesUtil *preferences,
                               QObject *parent)
    : QObject(parent),
      m_global(global),
      m_api(api ? *api : ApiService::_instance()),
      m_preferences(preferences ? *preferences : SharedPreferencesUtil::_singleton())
{
}

QCoro::Task<QString> NetworkService::fetchAuthUser()
{
    QPointer<NetworkService> self(this);
    auto node = co_await m_api.fetchAuthUser();
    // Unlike the other methods, a failure here is only logged and returned as text; it is not sent
    // to the global error text.
    if (!node) {
        LogHelper::instance().d(QStringLiteral("fetchAuthUser: ") + node.error().text());
        co_return failureText(node.error());
    }
    if (self)
        m_global.selectNode(*node);
    co_return QString();
}

QCoro::Task<std::optional<User>> NetworkService::fetchUserinfo()
{
    QPointer<NetworkService> self(this);
    auto user = co_await m_api.userinfo();
    if (user)
        co_return std::move(*user);
    if (self)
        m_global.handleApiError(user.error());
    co_return std::nullopt;
}

QCoro::Task<void> NetworkService::fetchNode()
{
    QPointer<NetworkService> self(this);
    const Status status = co_await m_global.fetchNodes();
    if (!status && self)
        m_global.handleApiError(status.error());
}

QCoro::Task<std::optional<SysConfig>> NetworkService::fetchUserSysConfig()
{
    QPointer<NetworkService> self(this);
    // A missing stored value ends quietly with no error. Only a stored value that fails to parse,
    // or parses to nothing, is reported.
    const std::optional<QString> stored = co_await m_preferences.getString(StoredKeys::sysconfig);
    if (!stored || !self)
        co_return std::nullopt;
    auto config = jsonmapper::read<SysConfig>(*stored);
    if (!config) {
        m_global.handleApiError(config.error());
        co_return std::nullopt;
    }
    if (!config.value()) {
        m_global.handleApiError(Error::general(QStringLiteral("Failed API response is NUll")));
        co_return std::nullopt;
    }
    co_return std::move(*config.value());
}

QCoro::Task<void> NetworkService::outlogin()
{
    if (m_global.connected()) {
        m_global.handleApiError(I18n::text("home_logout_while_connected"));
        co_return;
    }
    QPointer<NetworkService> self(this);
    // Sent while the token is still stored, so that it carries the token and the service ends
    // that session; the token is deleted afterwards whatever the answer.
    SharedPreferencesUtil &preferences = m_preferences;  // outlives this service
    const auto logout = co_await m_api.fetchLogout();
    // The token is deleted even when this service was destroyed during the request, because the
    // preferences are reached through the local reference rather than through this.
    co_await preferences.deleteKey(StoredKeys::token);
    if (!self)
        co_return;
    if (!logout)
        m_global.handleApiError(logout.error());
    emit replaceRouteRequested(QStringLiteral("/login"));
}

}  // namespace vorta
