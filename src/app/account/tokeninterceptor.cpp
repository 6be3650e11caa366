/*
 * Reads the token from the preferences on every request, so a newly stored token applies to the
 * next request as soon as it is saved.
 */
#include "app/account/tokeninterceptor.h"

#include "app/settings/sharedpreferencesutil.h"

namespace vorta {

QCoro::Task<std::optional<QString>> TokenInterceptor::getToken()
{
    co_return co_await m_preferences.getString(StoredKeys::token);
}

QCoro::Task<void> TokenInterceptor::onRequest(ApiRequest &request)
{
    const std::optional<QString> token = co_await getToken();
    if (token)
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
}

}  // namespace vorta
