/*
 * Failover step: it resends a failed request to each fallback URL in list order through
 * HttpClient::attempt. It stops when one replies, the service refuses, the network is gone, or the
 * limit is reached, and then attaches an AppException. The retry count lives across calls and only
 * the envelope step resets it (on "ret" 1), so a later failure starts at the next unused URL, not
 * the first.
 */
#include "app/account/custominterceptors.h"

#include "app/base/loghelper.h"
#include "app/account/appexception.h"
#include "app/account/httpclient.h"

namespace vorta {

CustomInterceptors::CustomInterceptors(HttpClient &httpClient, QStringList baseUrls, std::function<bool()> isConnected)
    : m_httpClient(httpClient), m_baseUrls(std::move(baseUrls)), m_isConnected(std::move(isConnected))
{
}

bool CustomInterceptors::isConnected() const
{
    // With no reachability check supplied, the network counts as up.
    return m_isConnected ? m_isConnected() : true;
}

bool CustomInterceptors::canSwitchEndpoint(const RequestFailure &failure)
{
    // A refusal means an endpoint answered; another endpoint would not change the service's
    // decision.
    if (failure.refusal)
        return false;
    switch (failure.kind) {
    case FailureKind::ConnectTimeout:
    case FailureKind::SendTimeout:
    case FailureKind::ReceiveTimeout:
    case FailureKind::Other:
        return true;
    case FailureKind::Response:
    case FailureKind::Cancel:
        break;
    }
    // Response and Cancel switch only when the failure is marked as a socket error.
    return failure.socketError;
}

QCoro::Task<std::variant<ApiReply, RequestFailure>> CustomInterceptors::onError(RequestFailure failure)
{
    auto &log = LogHelper::instance();
    for (;;) {
        log.d(QStringLiteral("onError === ") + QString::number(m_retryCount));
        // Checked on every round, so a network lost during failover ends with the offline text
        // instead of the last failure's text.
        if (!isConnected()) {
            failure.error = AppException::noNetwork();
            co_return failure;
        }
        // The smaller of kMaxRetries and the list size keeps at() in range, e.g. 6 URLs allow 4
        // tries and 2 URLs allow 2.
        const int limit = std::min<int>(kMaxRetries, m_baseUrls.size());
        if (!canSwitchEndpoint(failure) || m_retryCount >= limit)
            break;

        log.d(QStringLiteral("错误类型:==== ") + failureKindName(failure.kind));
        ApiRequest again = failure.request;
        again.baseUrl = m_baseUrls.at(m_retryCount);
        log.d(QStringLiteral("切换地址:==== ") + again.baseUrl);
        // Advanced before the await, so the next round or call moves on even when this attempt
        // fails.
        ++m_retryCount;

        auto outcome = co_await m_httpClient.attempt(std::move(again));
        if (std::holds_alternative<ApiReply>(outcome))
            co_return outcome;
        failure = std::get<RequestFailure>(std::move(outcome));
        // The endpoint answered and said no: that answer is the result, with the service's own
        // message, rather than another switch and a misleading "network failed".
        if (failure.refusal)
            co_return failure;
    }
    const Error exception = AppException::create(failure);
    log.d(exception.message + (failure.detail.isEmpty() ? QString() : QStringLiteral(" (") + failure.detail + QLatin1Char(')')));
    failure.error = exception;
    co_return failure;
}

}  // namespace vorta
