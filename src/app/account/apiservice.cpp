/*
 * ApiService is the account service's set of calls, each sent over the shared ApiHttpClient. Every
 * call wraps its request in a callable and hands it to _requestWrapper. The wrapper first restores
 * the last successful base URL, then runs the request and logs any failure. App errors are passed
 * on unchanged; any other failure is rewrapped with the "bad reply" message. fetchRecord then maps
 * the payload into one record, and getNode maps a payload array into a list of nodes.
 */
#include "app/account/apiservice.h"

#include "app/base/loghelper.h"
#include "app/i18n/i18n.h"
#include "app/settings/sharedpreferencesutil.h"
#include "app/account/records/jsonmapper.h"
#include "app/account/apihttpclient.h"

namespace vorta {

using Json = nlohmann::ordered_json;

// Requests are built into named variables before they are awaited: GCC 12 destroys a temporary
// std::function passed by value into a coroutine twice.

namespace {
// Used when the mapper succeeds but finds no record, so the user still sees the bad-reply text.
Error noRecord()
{
    return Error::general(QStringLiteral("Failed API response is NUll")).said(I18n::text("error_network_bad_reply"));
}
}  // namespace

ApiService &ApiService::_instance()
{
    static ApiService *instance = new ApiService(ApiHttpClient::_instance());
    return *instance;
}

// A null store means the process-wide one.
ApiService::ApiService(ApiHttpClient &client, SharedPreferencesUtil *preferences)
    : m_client(client), m_preferences(preferences ? *preferences : SharedPreferencesUtil::_singleton())
{
}

QCoro::Task<void> ApiService::init()
{
    // This runs before every request, so a stored URL replaces any base URL set on the client
    // since the last request; a missing or empty stored value keeps the current one.
    const std::optional<QString> last = co_await m_preferences.getString(StoredKeys::lastSuccessfulUrl);
    if (last && !last->isEmpty())
        m_client.updateBaseUrl(*last);
}

QCoro::Task<Result<Json>> ApiService::_requestWrapper(Request request)
{
    co_await init();
    // The callable is invoked only after init, so send reads the restored base URL.
    Result<Json> payload = co_await request();
    if (payload)
        co_return payload;
    const Error &failure = payload.error();
    auto &log = LogHelper::instance();
    log.d(QStringLiteral("API request error: ") + failure.text());
    // App errors already carry a user-facing message, so they are returned as they are; a missing
    // code is logged as "null".
    if (failure.isApp()) {
        log.d(QStringLiteral("API request failed with status code: ") +
              (failure.code ? QString::number(*failure.code) : QStringLiteral("null")));
        co_return failure;
    }
    // A reply the client cannot read: the user is told so, the detail stays in the log above.
    co_return Error::general(QStringLiteral("API request failed: ") + failure.text())
        .said(I18n::text("error_network_bad_reply"));
}

template <typename T>
QCoro::Task<Result<T>> ApiService::fetchRecord(Request request)
{
    const Result<Json> payload = co_await _requestWrapper(std::move(request));
    // There are three ways to fail: the request fails, the mapping fails, or the mapping finds no
    // record, which gives noRecord.
    if (!payload)
        co_return payload.error();
    auto record = jsonmapper::read<T>(*payload);
    if (!record)
        co_return record.error();
    if (!record.value())
        co_return noRecord();
    co_return std::move(*record.value());
}

QCoro::Task<Result<LoginMode>> ApiService::login(Json params)
{
    // The parameters are moved into the callable, so the request owns them while the coroutine is
    // suspended.
    Request request = [this, params = std::move(params)] {
        return m_client.post(QStringLiteral("/api/client/v3/login"), params);
    };
    co_return co_await fetchRecord<LoginMode>(std::move(request));
}

QCoro::Task<Result<LoginMode>> ApiService::reg(Json params)
{
    Request request = [this, params = std::move(params)] {
        return m_client.post(QStringLiteral("/api/client/v2/register"), params);
    };
    co_return co_await fetchRecord<LoginMode>(std::move(request));
}

QCoro::Task<Result<SysConfig>> ApiService::fetchLogout()
{
    Request request = [this] { return m_client.get(QStringLiteral("/api/client/v2/logout")); };
    co_return co_await fetchRecord<SysConfig>(std::move(request));
}

QCoro::Task<Result<NodeMode>> ApiService::fetchAuthUser()
{
    Request request = [this] { return m_client.get(QStringLiteral("/api/client/v2/authUser")); };
    co_return co_await fetchRecord<NodeMode>(std::move(request));
}

QCoro::Task<Result<User>> ApiService::userinfo()
{
    Request request = [this] { return m_client.get(QStringLiteral("/api/client/v4/userinfo")); };
    co_return co_await fetchRecord<User>(std::move(request));
}

QCoro::Task<Result<SysConfig>> ApiService::fetchSysConfig()
{
    Request request = [this] { return m_client.get(QStringLiteral("/api/client/v3/getconfig")); };
    co_return co_await fetchRecord<SysConfig>(std::move(request));
}

QCoro::Task<Result<UpdateVersion>> ApiService::fetchUpdateVersion(Json params)
{
    Request request = [this, params = std::move(params)] {
        return m_client.get(QStringLiteral("/api/client/v3/version"), params);
    };
    co_return co_await fetchRecord<UpdateVersion>(std::move(request));
}

QCoro::Task<Result<QList<NodeMode>>> ApiService::getNode()
{
    // url() keeps "?vless=1" from the path and would append any query parameters after it; the
    // default parameters are an empty object, so none are added.
    Request request = [this] { return m_client.get(QStringLiteral("/api/client/v4/nodes?vless=1")); };
    const Result<Json> payload = co_await _requestWrapper(std::move(request));
    if (!payload)
        co_return payload.error();
    // A non-array payload, such as an object, fails with its kind named in the error text.
    if (!payload->is_array())
        co_return Error::general(QStringLiteral("Expected a list but received ") + jsonmapper::kindName(*payload))
            .said(I18n::text("error_network_bad_reply"));
    QList<NodeMode> nodes;
    nodes.reserve(static_cast<qsizetype>(payload->size()));
    // One element that fails to map, or maps to no record, fails the whole call with no partial
    // list; an empty array gives an empty list.
    for (const Json &element : *payload) {
        auto node = jsonmapper::read<NodeMode>(element);
        if (!node)
            co_return node.error();
        if (!node.value())
            co_return noRecord();
        nodes.append(std::move(*node.value()));
    }
    co_return nodes;
}

}  // namespace vorta
