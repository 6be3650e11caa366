#pragma once
// Error step: when an endpoint cannot be reached, the same request is sent again to the fallback
// endpoints in their fixed order, each at most once until a reply with "ret" 1 resets the count;
// every failure that ends here leaves with an AppException attached.

#include "app/account/apireply.h"
#include "app/account/requestfailure.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <variant>

namespace vorta {

class HttpClient;

class CustomInterceptors {
public:
    static constexpr int kMaxRetries = 4;

    CustomInterceptors(HttpClient &httpClient, QStringList baseUrls, std::function<bool()> isConnected);

    // Either the reply of an endpoint that answered, or the failure with its AppException.
    QCoro::Task<std::variant<ApiReply, RequestFailure>> onError(RequestFailure failure);

    bool isConnected() const;
    void resetRetryCount() { m_retryCount = 0; }
    int retryCount() const { return m_retryCount; }
    const QStringList &baseUrls() const { return m_baseUrls; }

private:
    static bool canSwitchEndpoint(const RequestFailure &failure);

    HttpClient &m_httpClient;
    QStringList m_baseUrls;
    std::function<bool()> m_isConnected;
    int m_retryCount = 0;  // fallback endpoints used since the last reply with "ret" 1
};

}  // namespace vorta
