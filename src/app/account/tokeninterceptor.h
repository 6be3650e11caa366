#pragma once
// Request step: attaches the stored access token as "Authorization: Bearer <token>".

#include "app/account/apirequest.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace vorta {

class SharedPreferencesUtil;

class TokenInterceptor {
public:
    explicit TokenInterceptor(SharedPreferencesUtil &preferences) : m_preferences(preferences) {}

    // Only an absent token leaves the header out; an empty one still gives "Bearer ".
    QCoro::Task<void> onRequest(ApiRequest &request);
    QCoro::Task<std::optional<QString>> getToken();

private:
    SharedPreferencesUtil &m_preferences;
};

}  // namespace vorta
