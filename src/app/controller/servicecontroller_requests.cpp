/*
 * Sends each service operation as one POST to the service's address and turns the answer into a
 * Status, running-state properties and status-line text. post() builds the request and waits with
 * a time limit. replyStatus() turns a missing answer, a nonzero "code" or a non-2xx status into an
 * error. Core start and stop use the longer core timeout, and the proxy on and off calls also keep
 * the global controller's journal. Most coroutines hold a QPointer to the controller and stop when
 * it is gone after an await.
 */
#include "app/controller/servicecontroller.h"

// The HTTP side of the service client: one POST per operation, bounded in time so that a hung
// service cannot hang the client.

#include "app/clash/service/clashservice.h"
#include "app/common/paths.h"
#include "app/controller/configcontroller.h"
#include "app/controller/controllers.h"
#include "app/controller/corecontroller.h"
#include "app/controller/globalcontroller.h"
#include "app/network/boundedreply.h"
#include "app/utils/logger.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <nlohmann/json.hpp>

namespace vorta {

namespace {

QByteArray toBody(const nlohmann::ordered_json &object)
{
    // dump() with no indent gives compact JSON, and ordered_json keeps the keys in insertion
    // order.
    return QByteArray::fromStdString(object.dump());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

bool tunMode()
{
    // This is false whenever no global controller exists, so the proxy calls then take the non-TUN
    // variant.
    return controllers().hasGlobal() && controllers().global().routeMode() == QStringLiteral("tun");
}

}  // namespace

QString ServiceController::bypassText()
{
    // Local and private networks never go through the proxy; neither do the captive-portal
    // check, the clock and the crash reports, which must work while the proxy is down.
    static const QStringList entries{
        QStringLiteral("127.0.0.1"),       QStringLiteral("192.168.0.0/16"), QStringLiteral("10.0.0.0/8"),
        QStringLiteral("172.16.0.0/12"),   QStringLiteral("100.64.0.0/10"),  QStringLiteral("17.0.0.0/8"),
        QStringLiteral("localhost"),       QStringLiteral("*.local"),        QStringLiteral("*.crashlytics.com"),
        QStringLiteral("captive.apple.com"), QStringLiteral("time.apple.com"), QStringLiteral("gateway.icloud.com"),
    };
    // Gives one string of the twelve entries separated by a comma and a space.
    return entries.join(QStringLiteral(", "));
}

QCoro::Task<ServiceController::Reply> ServiceController::post(QString path, QByteArray body)
{
    // This overload uses the short request timeout; the core start and stop calls pass the longer
    // one explicitly.
    return post(std::move(path), std::move(body), m_requestTimeout);
}

QCoro::Task<ServiceController::Reply> ServiceController::post(QString path, QByteArray body,
                                                             std::chrono::milliseconds timeout)
{
    Reply result;
    const QUrl url(QStringLiteral("http://") + m_serviceAddress + QLatin1Char('/') + path);
    // An unset or unusable address yields a failed Reply without any network traffic, which
    // callers handle like any other missing answer.
    if (m_serviceAddress.isEmpty() || !url.isValid()) {
        result.failure = QStringLiteral("no service address");
        co_return result;
    }
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArray(kUserAgent));
    // Content-Type is sent only with a body, so "info" and "stop" go out without it.
    if (!body.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain; charset=utf-8"));

    QPointer<QNetworkReply> reply = m_client.post(request, body);
    // awaitBoundedReply fills status, body and failure; a non-empty failure is what answered()
    // treats as no answer.
    const BoundedReply answer = co_await awaitBoundedReply(reply, timeout);
    result.status = answer.status;
    result.body = answer.body;
    result.failure = answer.failure;
    co_return result;
}

// A request that got no answer, or an answer that is not a success, as a failure the caller can
// show. The service may put its reason into {"code": n, "msg": text}.
Status ServiceController::replyStatus(const QString &path, const Reply &reply)
{
    // The checks run in order: no answer, then a JSON object with a numeric nonzero "code", then
    // the HTTP status. So {"code":3,"msg":"busy"} with HTTP 200 fails with "busy" and {"code":4}
    // fails with "code 4". A non-JSON body with 200 succeeds, while {"code":0} with HTTP 500 still
    // fails on the status.
    if (!reply.answered())
        return Error::plain(QStringLiteral("服务无响应 (%1): %2").arg(path, reply.failure));
    // With exceptions off, invalid text parses to a discarded value, which is_object() rejects.
    const auto json = nlohmann::json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
    if (json.is_object()) {
        const auto code = json.find("code");
        if (code != json.end() && code->is_number() && code->get<double>() != 0) {
            const auto msg = json.find("msg");
            const QString text = msg != json.end() && msg->is_string() ? QString::fromStdString(msg->get<std::string>())
                                                                       : QStringLiteral("code %1").arg(code->dump().c_str());
            return Error::plain(QStringLiteral("服务拒绝了请求 (%1): %2").arg(path, text));
        }
    }
    if (reply.status < 200 || reply.status > 299)
        return Error::plain(QStringLiteral("服务拒绝了请求 (%1): HTTP %2").arg(path).arg(reply.status));
    return {};
}

QCoro::Task<bool> ServiceController::isCanOperationService()
{
    QPointer<ServiceController> self(this);
    const Reply reply = co_await post(QStringLiteral("info"));
    // If the controller was destroyed during the wait, nothing is touched and the probe reports
    // false.
    if (!self)
        co_return false;
    // With no answer at all, the service counts as stopped and service mode goes off.
    if (!reply.answered()) {
        setServiceStatus(RunningState::stoped);
        setServiceEnabled(false);
        co_return false;
    }
    if (reply.status != 200) {
        // Something answers on the port, but not our service: service mode stays as it was.
        setServiceEnabled(false);
        co_return false;
    }
    // Only a 200 to "info" marks the service as running and turns service mode on.
    setServiceStatus(RunningState::running);
    setServiceEnabled(true);
    co_return true;
}

QCoro::Task<Status> ServiceController::writeInitConfig()
{
    const Status written = co_await controllers().service().makeInitConfig();
    // The init configuration is selected only after it was written; on failure the previous
    // selection stays.
    if (written)
        controllers().config().setSelected(Files::makeInitProxyConfig());
    co_return written;
}

QCoro::Task<Status> ServiceController::fetchStartInit()
{
    QPointer<ServiceController> self(this);
    const Status written = co_await writeInitConfig();
    // A vanished controller or an unwritten file ends here with the write's Status, so "start" is
    // never sent.
    if (!self || !written)
        co_return written;
    co_return co_await sendStart();
}

QCoro::Task<Status> ServiceController::sendStart()
{
    QPointer<ServiceController> self(this);
    ConfigController &config = controllers().config();
    showStatus(QStringLiteral("服务模式初始化..."));
    // The old core is stopped first. The result of that stop is ignored, so "start" is sent even
    // when "stop" got no answer.
    co_await fetchStop();
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));

    QStringList args;
    // The arguments are -d with the config directory and -f with the selected config path, sent as
    // the "args" array next to coreName.
    args << QStringLiteral("-d") << Paths::config() << QStringLiteral("-f") << config.selectedPath();
    nlohmann::ordered_json body;
    body["coreName"] = utf8(Files::assetsVorta());
    body["args"] = nlohmann::ordered_json::array();
    for (const QString &arg : args)
        body["args"].push_back(utf8(arg));

    const Reply reply = co_await post(QStringLiteral("start"), toBody(body), m_coreRequestTimeout);
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));

    // The start counts only with a JSON object whose "code" is 0.
    Status outcome;
    if (!reply.answered()) {
        outcome = replyStatus(QStringLiteral("start"), reply);
    } else {
        const auto json = nlohmann::json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
        const auto code = json.is_object() ? json.find("code") : json.end();
        // This is stricter than replyStatus. HTTP 200 with an empty or non-JSON body fails here,
        // while a body with "code": 0 succeeds whatever the HTTP status. A nonzero code is worded
        // by replyStatus.
        if (!json.is_object() || code == json.end() || !code->is_number())
            outcome = Error::plain(QStringLiteral("服务的回答无法识别 (start): HTTP %1").arg(reply.status));
        else if (code->get<double>() != 0)
            outcome = replyStatus(QStringLiteral("start"), reply);
    }
    // A failure leaves coreStatus at error rather than stopped and writes the message to the
    // console.
    if (!outcome) {
        consoleLine(QStringLiteral("Exception: ") + outcome.error().message);
        setCoreStatus(RunningState::error);
        showStatus(QStringLiteral("服务模式初始化失败.."));
        co_return outcome;
    }
    showStatus(QStringLiteral("服务模式初始化成功.."));
    setCoreStatus(RunningState::running);
    co_return Status{};
}

QCoro::Task<Status> ServiceController::fetchStop()
{
    QPointer<ServiceController> self(this);
    const Reply reply = co_await post(QStringLiteral("stop"), {}, m_coreRequestTimeout);
    // If the controller is gone, the stop counts as a success, since no state is left to update.
    if (!self)
        co_return Status{};
    // Without an answer, coreStatus is left as it was.
    if (!reply.answered()) {
        const Status failed = replyStatus(QStringLiteral("stop"), reply);
        consoleLine(QStringLiteral("Exception: ") + failed.error().message);
        co_return failed;
    }
    // Any answer means the service has no core running for us any more.
    setCoreStatus(RunningState::stoped);
    co_return Status{};
}

QCoro::Task<Status> ServiceController::fetchSetProxy()
{
    // The core's single mixed port is sent as the HTTP, HTTPS and SOCKS port alike.
    const int port = controllers().config().clashCoreMixedPort();
    nlohmann::ordered_json body;
    body["http_port"] = port;
    body["https_port"] = port;
    body["socks_port"] = port;
    body["bypass"] = utf8(bypassText());
    // Only TUN mode sends a DNS server; otherwise dns_ip is an empty string.
    const QString dns = tunMode() ? QStringLiteral("198.18.0.2") : QString();
    body["dns_ip"] = utf8(dns);
    body["dns_type"] = "";
    body["address"] = "127.0.0.1";
    // Remembered before it is sent: a request that times out may still have been carried out.
    if (controllers().hasGlobal()) {
        controllers().global().journal().setMode(QStringLiteral("service"));
        controllers().global().journal().recordService(true, dns);
    }
    const Reply reply = co_await post(QStringLiteral("on"), toBody(body));
    // The error is returned as is; the journal entry made before the request is not undone.
    const Status status = replyStatus(QStringLiteral("on"), reply);
    if (!status)
        consoleLine(QStringLiteral("Exception: ") + status.error().message);
    co_return status;
}

QCoro::Task<Status> ServiceController::fetchSetProxyStop()
{
    // Uses the route mode current at call time; the flag overload serves runs whose mode differs
    // from it.
    return fetchSetProxyStop(tunMode());
}

QCoro::Task<Status> ServiceController::fetchSetProxyStop(bool tun)
{
    nlohmann::ordered_json body;
    body["bypass"] = "";
    // In TUN mode "off" also carries a fixed DNS address, and bypass is always sent empty.
    body["dns_ip"] = tun ? "223.5.5.5" : "";
    const Reply reply = co_await post(QStringLiteral("off"), toBody(body));
    const Status status = replyStatus(QStringLiteral("off"), reply);
    if (!status)
        consoleLine(QStringLiteral("Exception: ") + status.error().message);
    else if (controllers().hasGlobal())
        controllers().global().journal().recordService(false);
    co_return status;
}

QCoro::Task<Status> ServiceController::loadSelectedIntoCore()
{
    ConfigController &config = controllers().config();
    const Status api = config.readClashCoreApi();
    // Without the core's API address and secret, nothing is sent and that failure is returned.
    if (!api)
        co_return api;
    CoreController &core = controllers().core();
    core.setApi(config.clashCoreApiAddress(), config.clashCoreApiSecret());
    // The core loads whatever path is currently selected, so callers must set the selection first.
    co_return co_await core.changeConfig(config.selectedPath());
}

QCoro::Task<Status> ServiceController::reloadClashCore()
{
    QPointer<ServiceController> self(this);
    ConfigController &config = controllers().config();
    // The proxy configuration is selected even when the core is not running; in that case nothing
    // is sent and success is returned.
    config.setSelected(Files::makeProxyConfig());
    if (m_coreStatus != RunningState::running)
        co_return Status{};

    showStatus(QStringLiteral("切换配置..."));
    const Status first = co_await loadSelectedIntoCore();
    // A first success or a vanished controller ends here. Only a failure with the controller still
    // alive is retried once, and the retry's Status is returned.
    if (!self || first) {
        if (first)
            showStatus(QStringLiteral("fetchReloadConfig") + config.clashCoreApiAddress() + QStringLiteral("..."));
        co_return first;
    }
    consoleLine(QStringLiteral("reloadClashCore: ") + first.error().text());
    showStatus(QStringLiteral("重新配置..."));
    co_return co_await loadSelectedIntoCore();
}

QCoro::Task<Status> ServiceController::stopClash()
{
    // Uses the same select-then-load order as reloadClashCore, but without a retry or status text.
    controllers().config().setSelected(Files::makeInitProxyConfig());
    if (m_coreStatus != RunningState::running)
        co_return Status{};
    co_return co_await loadSelectedIntoCore();
}

}  // namespace vorta
