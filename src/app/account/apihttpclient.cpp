/*
 * ApiHttpClient wraps one HttpClient, built from ApiClientOptions, and gives the account service a
 * get/post interface. Both verbs fill an ApiRequest and pass it to send, which stamps it with the
 * current base URL, awaits the HttpClient's fetch and turns the outcome into a Result. The base
 * URL lives only in the HttpClient's options, so updateBaseUrl and baseUrl share that one piece of
 * state. On success, _handleResponse lets through only array or object payloads.
 */
#include "app/account/apihttpclient.h"

#include "app/settings/environment.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/account/appexception.h"
#include "app/account/reachability.h"

namespace vorta {

using Json = nlohmann::ordered_json;

ApiClientOptions ApiClientOptions::fromEnvironment()
{
    ApiClientOptions options;
    options.baseUrl = Environment::apiDefaultUrl();
    options.fallbackUrls = Environment::apiFallbackUrls();
    return options;
}

ApiHttpClient &ApiHttpClient::_instance()
{
    // Built once on first call and never deleted; the initialisation of a function-local static is
    // thread-safe.
    static ApiHttpClient *instance = new ApiHttpClient(ApiClientOptions::fromEnvironment());
    return *instance;
}

ApiHttpClient::ApiHttpClient(ApiClientOptions options)
{
    HttpClientOptions http;
    http.baseUrl = options.baseUrl;
    http.connectTimeout = options.connectTimeout;
    http.receiveTimeout = options.receiveTimeout;
    http.totalTimeout = options.totalTimeout;
    http.maxReplyBytes = options.maxReplyBytes;
    // An options value with no store or no connectivity check falls back to the process-wide store
    // and Reachability::isConnected.
    SharedPreferencesUtil &preferences = options.preferences ? *options.preferences : SharedPreferencesUtil::_singleton();
    std::function<bool()> isConnected = options.isConnected ? options.isConnected : &Reachability::isConnected;
    m_httpClient = std::make_unique<HttpClient>(std::move(http), preferences, options.fallbackUrls, std::move(isConnected));
}

ApiHttpClient::~ApiHttpClient() = default;

void ApiHttpClient::updateBaseUrl(const QString &url)
{
    m_httpClient->options().baseUrl = url;
}

QCoro::Task<Result<Json>> ApiHttpClient::get(QString path, Json queryParameters)
{
    ApiRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.queryParameters = std::move(queryParameters);
    co_return co_await send(std::move(request));
}

QCoro::Task<Result<Json>> ApiHttpClient::post(QString path, Json body)
{
    ApiRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<Result<Json>> ApiHttpClient::send(ApiRequest request)
{
    // The base URL is read when the request is sent, not when get or post is called, so a later
    // updateBaseUrl affects only requests sent after it.
    request.baseUrl = baseUrl();
    FetchOutcome outcome = co_await m_httpClient->fetch(std::move(request));
    // The failure's own error is used when it carries one; otherwise AppException::create builds
    // one from the whole failure.
    if (auto *failure = std::get_if<RequestFailure>(&outcome))
        co_return failure->error.value_or(AppException::create(*failure));
    co_return _handleResponse(std::get<ApiReply>(outcome));
}

Result<Json> ApiHttpClient::_handleResponse(const ApiReply &reply)
{
    // Even [] or {} pass, while 42, "ok" or null give a general error.
    if (reply.data.is_array() || reply.data.is_object())
        return reply.data;
    return Error::general(QStringLiteral("Unsupported data type"));
}

}  // namespace vorta
