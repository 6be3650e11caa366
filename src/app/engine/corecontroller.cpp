/*
 * Implements CoreController's requests on top of the private send, which yields a Reply instead of
 * throwing. Each method sends one verb and path, logs the outcome through consoleLine, and parses
 * bodies with the non-throwing JSON parser, so a malformed body is a discarded value and not an
 * exception. putConfigs and fetchConfigUpdate always finish by awaiting updateConfig after an
 * answer; fetchCloseConnections does so only on 204. updateConfig refreshes clashCoreConfig from
 * GET /configs. When the core cannot be reached, most methods log it and return an empty or
 * successful result. fetchHello returns an error in that case, and putConfigs returns one once
 * every attempt has failed.
 */
#include "app/engine/corecontroller.h"

#include "app/base/logger.h"
#include "app/i18n/i18n.h"

#include <QFile>
#include <QUrl>

namespace vorta {

namespace {

using json = nlohmann::json;

QString statusText(int status)
{
    return QString::number(status);
}

QByteArray jsonBody(const json &value)
{
    // An indent of -1 gives compact single-line JSON, and error_handler_t::replace puts U+FFFD in
    // place of invalid UTF-8 instead of throwing.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Built outside the coroutines: GCC 12 rejects these braced initialisers inside them.
QByteArray objectBody(const char *key, const QString &value)
{
    json object = json::object();
    // For example, key "path" and "/a/b.yaml" give {"path":"/a/b.yaml"}.
    object[key] = value.toStdString();
    return jsonBody(object);
}

json parseBody(const QByteArray &body)
{
    // The final false disables exceptions: an empty or malformed body yields a discarded value,
    // which callers test with is_discarded or is_object.
    return json::parse(body.begin(), body.end(), nullptr, false);
}

// The core explains a refusal as {"message": "..."}; anything else is shown as it came.
QString refusalText(const CoreController::Reply &reply)
{
    QString message;
    const json document = parseBody(reply.body);
    if (document.is_object() && document.contains("message") && document["message"].is_string())
        message = QString::fromStdString(document["message"].get<std::string>());
    else
        message = QString::fromUtf8(reply.body).trimmed();
    // The bare status is used when no text is left, for example "HTTP 400". Otherwise the form is
    // "bad file (HTTP 400)".
    if (message.isEmpty())
        return QStringLiteral("HTTP %1").arg(reply.status);
    return QStringLiteral("%1 (HTTP %2)").arg(message).arg(reply.status);
}

QString encodedSegment(const QString &text)
{
    // toPercentEncoding escapes everything outside the unreserved set, including '/'. A group
    // named "A/B" therefore becomes the single segment "A%2FB", which urlFor keeps intact.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace

QCoro::Task<Result<std::optional<json>>> CoreController::fetchHello()
{
    const Reply reply = co_await send(QByteArrayLiteral("GET"), QStringLiteral("/info"));
    if (reply.clientError) {
        consoleLine(QStringLiteral("Client fetchHello Exception: ") + *reply.clientError);
        co_return Error::general(*reply.clientError);
    }
    if (reply.status != 200)
        co_return std::optional<json>();
    json document = parseBody(reply.body);
    // An unparsable 200 body is logged and treated like a non-200 reply, not as an error.
    if (document.is_discarded()) {
        consoleLine(QStringLiteral("Exception: the reply of GET /info is not valid JSON"));
        co_return std::optional<json>();
    }
    if (!document.is_object())
        co_return Error::general(QStringLiteral("the reply of GET /info is not a JSON object"));
    co_return std::optional<json>(std::move(document));
}

QCoro::Task<Status> CoreController::updateConfig()
{
    const Reply reply = co_await send(QByteArrayLiteral("GET"), QStringLiteral("/configs"));
    if (reply.clientError) {
        consoleLine(QStringLiteral("Client updateConfig Exception: ") + *reply.clientError);
        // An unreachable core leaves the previous clashCoreConfig in place and is reported as
        // success.
        co_return Status{};
    }
    consoleLine(QStringLiteral("updateConfig ---- ") + statusText(reply.status));
    if (reply.status != 200)
        co_return Status{};
    const json document = parseBody(reply.body);
    if (document.is_discarded()) {
        consoleLine(QStringLiteral("Exception updateConfig: the reply is not valid JSON"));
        co_return Status{};
    }
    // A reply of the wrong shape is the only error this method returns.
    auto config = ClashCoreConfig::fromJson(document);
    if (!config)
        co_return config.error();
    // The setter emits clashCoreConfigChanged only when the value differs.
    setClashCoreConfig(*config);
    co_return Status{};
}

QCoro::Task<Status> CoreController::changeConfig(QString path)
{
    co_return co_await putConfigs(objectBody("path", path));
}

QCoro::Task<Status> CoreController::changeConfigContent(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return Error::general(QStringLiteral("内核加载配置失败: ") + file.errorString());
    // The whole file is read into memory and sent as UTF-8 text in the payload field.
    co_return co_await putConfigs(objectBody("payload", QString::fromUtf8(file.readAll())));
}

QCoro::Task<Status> CoreController::putConfigs(QByteArray body)
{
    QString lastFailure;
    // Transport failures and refusals are both retried, with no pause in between, and only the
    // last failure's text reaches the error. A core that refuses every time is therefore asked
    // kChangeConfigAttempts (five) times.
    for (int attempt = 1; attempt <= kChangeConfigAttempts; ++attempt) {
        // Uses the longer configuration-load limit instead of the default request limit.
        const Reply reply = co_await send(QByteArrayLiteral("PUT"), QStringLiteral("/configs"), body,
                                          m_configLoadTimeout);
        if (reply.clientError) {
            consoleLine(QStringLiteral("Client changeConfig Exception: ") + *reply.clientError);
            lastFailure = *reply.clientError;
            continue;
        }
        consoleLine(QStringLiteral("changeConfig ---- ") + statusText(reply.status));
        // Only 204 counts as accepted, and the status of the follow-up updateConfig becomes the
        // result of the whole change.
        if (reply.status == 204)
            co_return co_await updateConfig();
        lastFailure = refusalText(reply);
    }
    // The core keeps running its previous file; the caller must not report success.
    co_return Error::general(QStringLiteral("内核加载配置失败: ") + lastFailure)
        .said(I18n::text("error_core_rejected_config"));
}

QCoro::Task<Status> CoreController::fetchConfigUpdate(json map)
{
    const Reply reply = co_await send(QByteArrayLiteral("PATCH"), QStringLiteral("/configs"), jsonBody(map));
    if (reply.clientError) {
        consoleLine(QStringLiteral("Client fetchConfigUpdate Exception: ") + *reply.clientError);
        co_return Status{};
    }
    consoleLine(QStringLiteral("fetchConfigUpdate ---- ") + statusText(reply.status));
    if (reply.status == 204)
        consoleLine(QStringLiteral("配置更新成功"));
    else
        consoleLine(QStringLiteral("配置更新失败，状态码: ") + statusText(reply.status));
    // The configuration is re-read whatever status the PATCH got, so clashCoreConfig reflects what
    // the core actually kept.
    co_return co_await updateConfig();
}

QCoro::Task<bool> CoreController::fetchSetProxieGroup(QString group, QString name)
{
    // The group name is encoded as one segment; the selected name travels in the JSON body.
    const Reply reply = co_await send(QByteArrayLiteral("PUT"), QStringLiteral("/proxies/") + encodedSegment(group),
                                      objectBody("name", name));
    if (reply.clientError) {
        consoleLine(QStringLiteral("fetchSetProxieGroup ClientException: ") + *reply.clientError);
        co_return false;
    }
    consoleLine(QStringLiteral("fetchSetProxieGroup ") + statusText(reply.status));
    // The core answers 204; any 2xx means the selection was taken.
    if (reply.status >= 200 && reply.status < 300) {
        consoleLine(QStringLiteral("Proxy group updated successfully."));
        co_return true;
    }
    consoleLine(QStringLiteral("Failed to update proxy group: ") + statusText(reply.status));
    co_return false;
}

QCoro::Task<Result<std::optional<Connect>>> CoreController::fetchConnection()
{
    const Reply reply = co_await send(QByteArrayLiteral("GET"), QStringLiteral("/connections"));
    if (reply.clientError) {
        consoleLine(QStringLiteral("fetchConnection Exception: ") + *reply.clientError);
        co_return std::optional<Connect>();
    }
    // Any status other than 200 gives an empty result, as an unreachable core does.
    if (reply.status != 200)
        co_return std::optional<Connect>();
    const json document = parseBody(reply.body);
    if (document.is_discarded()) {
        consoleLine(QStringLiteral("fetchConnection Exception: the reply is not valid JSON"));
        co_return std::optional<Connect>();
    }
    auto snapshot = Connect::fromJson(document);
    if (!snapshot)
        co_return snapshot.error();
    co_return std::optional<Connect>(std::move(*snapshot));
}

QCoro::Task<Status> CoreController::fetchCloseConnections(QString id)
{
    const Reply reply =
        co_await send(QByteArrayLiteral("DELETE"), QStringLiteral("/connections/") + encodedSegment(id));
    if (reply.clientError) {
        consoleLine(QStringLiteral("Client fetchCloseConnections Exception: ") + *reply.clientError);
        co_return Status{};
    }
    consoleLine(QStringLiteral("fetchCloseConnections ---- ") + statusText(reply.status));
    // Only a 204 leads to re-reading the configuration; any other status is logged and reported as
    // success.
    if (reply.status == 204)
        co_return co_await updateConfig();
    co_return Status{};
}

QCoro::Task<Result<std::optional<ClashCoreVersion>>> CoreController::updateVersion()
{
    const Reply reply = co_await send(QByteArrayLiteral("GET"), QStringLiteral("/version"));
    if (reply.clientError) {
        consoleLine(QStringLiteral("Client updateVersion Exception: ") + *reply.clientError);
        co_return std::optional<ClashCoreVersion>();
    }
    if (reply.status != 200)
        co_return std::optional<ClashCoreVersion>();
    const json document = parseBody(reply.body);
    if (document.is_discarded()) {
        consoleLine(QStringLiteral("Exception: the reply of GET /version is not valid JSON"));
        co_return std::optional<ClashCoreVersion>();
    }
    auto version = ClashCoreVersion::fromJson(document);
    if (!version)
        co_return version.error();
    // Stored first, emitting only on change, and then also returned to the caller.
    setClashCoreVersion(*version);
    co_return std::optional<ClashCoreVersion>(*version);
}

}  // namespace vorta
