#pragma once
// The account client's underlying HTTP client: base URL and time-outs, the transfer over
// QNetworkAccessManager, and the three steps run in order around every request (token, then
// the envelope for replies or the failover for failures).

#include "app/account/apireply.h"
#include "app/account/custominterceptors.h"
#include "app/account/envelopeinterceptor.h"
#include "app/account/requestfailure.h"
#include "app/account/tokeninterceptor.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace vorta {

class SharedPreferencesUtil;

struct HttpClientOptions {
    QString baseUrl;
    // No TCP connection within this time: connect time-out.
    std::chrono::milliseconds connectTimeout{5000};
    // Connected, but the reply stalls (nothing more arrives) for this long: receive time-out.
    std::chrono::milliseconds receiveTimeout{3000};
    // However it trickles in, a reply that is not complete within this time is cut off (receive
    // time-out), and so is one larger than this many bytes.
    std::chrono::milliseconds totalTimeout{20000};
    qint64 maxReplyBytes = 8 * 1024 * 1024;
};

using FetchOutcome = std::variant<ApiReply, RequestFailure>;

class HttpClient {
public:
    HttpClient(HttpClientOptions options, SharedPreferencesUtil &preferences, QStringList fallbackUrls,
               std::function<bool()> isConnected);
    ~HttpClient();

    HttpClientOptions &options() { return m_options; }
    CustomInterceptors &errorStep() { return *m_errorStep; }

    // The whole chain. An empty base URL in the request means the client's current one.
    QCoro::Task<FetchOutcome> fetch(ApiRequest request);
    // Token step, transfer and envelope step, without the error step: one attempt at one endpoint.
    QCoro::Task<FetchOutcome> attempt(ApiRequest request);

private:
    QCoro::Task<FetchOutcome> transfer(ApiRequest request);

    HttpClientOptions m_options;
    QNetworkAccessManager m_network;
    TokenInterceptor m_token;
    std::unique_ptr<CustomInterceptors> m_errorStep;
    std::unique_ptr<EnvelopeInterceptor> m_envelope;
};

}  // namespace vorta
