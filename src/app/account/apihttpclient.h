#pragma once
// The one client of the account service. It fixes the base URL and the time-outs, attaches the
// access token, unwraps the reply envelope, fails over to the fallback endpoints, and turns every
// failure into an AppException (`Error` of kind App) with a user-facing message.

#include "app/base/result.h"
#include "app/account/httpclient.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace vorta {

class SharedPreferencesUtil;

struct ApiClientOptions {
    QString baseUrl;           // the default endpoint
    QStringList fallbackUrls;  // the fallback endpoints, in failover order
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds receiveTimeout{3000};
    std::chrono::milliseconds totalTimeout{20000};
    qint64 maxReplyBytes = 8 * 1024 * 1024;
    std::function<bool()> isConnected;          // default: the platform's reachability service
    SharedPreferencesUtil *preferences = nullptr;  // default: the process-wide store

    // The endpoints of this build (VORTA_API_BASE_URL overrides the default one).
    static ApiClientOptions fromEnvironment();
};

class ApiHttpClient {
public:
    // The process-wide client, created on first use from the build's endpoints.
    static ApiHttpClient &_instance();

    explicit ApiHttpClient(ApiClientOptions options);
    ~ApiHttpClient();
    ApiHttpClient(const ApiHttpClient &) = delete;
    ApiHttpClient &operator=(const ApiHttpClient &) = delete;

    HttpClient &httpClient() { return *m_httpClient; }
    CustomInterceptors &interceptors() { return m_httpClient->errorStep(); }

    // Every request started afterwards goes to `url`.
    void updateBaseUrl(const QString &url);
    QString baseUrl() const { return m_httpClient->options().baseUrl; }

    // The payload (the envelope's "data", an object or an array), or the failure.
    QCoro::Task<Result<nlohmann::ordered_json>> get(QString path,
                                                      nlohmann::ordered_json queryParameters = nlohmann::ordered_json::object());
    QCoro::Task<Result<nlohmann::ordered_json>> post(QString path, nlohmann::ordered_json body);

    // Arrays and objects are handed on; anything else is "Unsupported data type".
    static Result<nlohmann::ordered_json> _handleResponse(const ApiReply &reply);

private:
    QCoro::Task<Result<nlohmann::ordered_json>> send(ApiRequest request);

    std::unique_ptr<HttpClient> m_httpClient;
};

}  // namespace vorta
