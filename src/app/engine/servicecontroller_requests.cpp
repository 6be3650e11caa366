#include "app/engine/servicecontroller.h"

#include "app/settings/networkjournal.h"

// The HTTP side of the service client: one POST per operation, bounded in time so that a hung
// service cannot hang the client.

#include "app/base/boundedreply.h"
#include "app/base/logger.h"
#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/i18n/i18n.h"
#include "app/platform/serviceregistration.h"
#include "app/settings/paths.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <nlohmann/json.hpp>

namespace vorta {

namespace {

QByteArray toBody(const nlohmann::ordered_json &object)
{
    return QByteArray::fromStdString(object.dump());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Only the user who installed the service can read its token. Without it the request goes out
// all the same, and the service's refusal says why.
QByteArray serviceToken()
{
    QFile file(ServiceRegistration::tokenFile());
    return file.open(QIODevice::ReadOnly) ? file.read(256).trimmed() : QByteArray();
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
    return entries.join(QStringLiteral(", "));
}

QCoro::Task<ServiceController::Reply> ServiceController::post(QString path, QByteArray body)
{
    return post(std::move(path), std::move(body), m_requestTimeout);
}

QCoro::Task<ServiceController::Reply> ServiceController::post(QString path, QByteArray body,
                                                             std::chrono::milliseconds timeout)
{
    Reply result;
    const QUrl url(QStringLiteral("http://") + m_serviceAddress + QLatin1Char('/') + path);
    if (m_serviceAddress.isEmpty() || !url.isValid()) {
        result.failure = QStringLiteral("no service address");
        co_return result;
    }
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArray(kUserAgent));
    if (const QByteArray token = serviceToken(); !token.isEmpty())
        request.setRawHeader(ServiceRegistration::kTokenHeader, token);
    if (!body.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain; charset=utf-8"));

    QPointer<QNetworkReply> reply = m_client.post(request, body);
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
    if (!reply.answered())
        return Error::plain(QStringLiteral("服务无响应 (%1): %2").arg(path, reply.failure))
            .said(I18n::text("error_service_no_answer"));
    const auto json = nlohmann::json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
    if (json.is_object()) {
        const auto code = json.find("code");
        if (code != json.end() && code->is_number() && code->get<double>() != 0) {
            const auto msg = json.find("msg");
            const QString text = msg != json.end() && msg->is_string() ? QString::fromStdString(msg->get<std::string>())
                                                                       : QStringLiteral("code %1").arg(code->dump().c_str());
            return Error::plain(QStringLiteral("服务拒绝了请求 (%1): %2").arg(path, text))
                .said(I18n::text("error_service_refused"));
        }
    }
    if (reply.status < 200 || reply.status > 299)
        return Error::plain(QStringLiteral("服务拒绝了请求 (%1): HTTP %2").arg(path).arg(reply.status))
            .said(I18n::text("error_service_refused"));
    return {};
}

QCoro::Task<bool> ServiceController::isCanOperationService()
{
    QPointer<ServiceController> self(this);
    const Reply reply = co_await post(QStringLiteral("info"));
    if (!self)
        co_return false;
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
    setServiceStatus(RunningState::running);
    setServiceEnabled(true);
    co_return true;
}

QCoro::Task<Status> ServiceController::writeInitConfig(CoreModes modes)
{
    QPointer<ServiceController> self(this);
    // The service's earlier core gives up our ports first; whatever still holds one then is
    // another program, and the new core must not be started onto it.
    co_await fetchStop();
    if (!self)
        co_return Error::plain(QStringLiteral("service client gone"));
    m_ownCore.movePortsIfTaken();
    const Status written = co_await m_ownCore.makeInitConfig(std::move(modes));
    if (written)
        m_config.setSelected(Files::makeInitProxyConfig());
    co_return written;
}

QCoro::Task<Status> ServiceController::fetchStartInit(CoreModes modes)
{
    QPointer<ServiceController> self(this);
    const Status written = co_await writeInitConfig(std::move(modes));
    if (!self || !written)
        co_return written;
    co_return co_await sendStart();
}

QCoro::Task<Status> ServiceController::sendStart()
{
    QPointer<ServiceController> self(this);
    ConfigController &config = m_config;
    showStatus(I18n::text("status_service_starting"));

    QStringList args;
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
        if (!json.is_object() || code == json.end() || !code->is_number())
            outcome = Error::plain(QStringLiteral("服务的回答无法识别 (start): HTTP %1").arg(reply.status))
                          .said(I18n::text("error_service_refused"));
        else if (code->get<double>() != 0)
            outcome = replyStatus(QStringLiteral("start"), reply);
    }
    if (!outcome) {
        consoleLine(QStringLiteral("Exception: ") + outcome.error().message);
        setCoreStatus(RunningState::error);
        showStatus(I18n::text("status_service_start_failed"));
        co_return outcome;
    }
    showStatus(I18n::text("status_service_started"));
    setCoreStatus(RunningState::running);
    co_return Status{};
}

QCoro::Task<Status> ServiceController::fetchStop()
{
    QPointer<ServiceController> self(this);
    const Reply reply = co_await post(QStringLiteral("stop"), {}, m_coreRequestTimeout);
    if (!self)
        co_return Status{};
    if (!reply.answered()) {
        const Status failed = replyStatus(QStringLiteral("stop"), reply);
        consoleLine(QStringLiteral("Exception: ") + failed.error().message);
        co_return failed;
    }
    // Any answer means the service has no core running for us any more.
    setCoreStatus(RunningState::stoped);
    co_return Status{};
}

QCoro::Task<Status> ServiceController::fetchSetProxy(CoreModes modes)
{
    const int port = m_config.clashCoreMixedPort();
    nlohmann::ordered_json body;
    body["http_port"] = port;
    body["https_port"] = port;
    body["socks_port"] = port;
    body["bypass"] = utf8(bypassText());
    const QString dns = modes.tun() ? QStringLiteral("198.18.0.2") : QString();
    body["dns_ip"] = utf8(dns);
    body["dns_type"] = "";
    body["address"] = "127.0.0.1";
    // Remembered before it is sent: a request that times out may still have been carried out.
    if (m_journal) {
        m_journal->setMode(QStringLiteral("service"));
        m_journal->recordService(true, dns);
    }
    const Reply reply = co_await post(QStringLiteral("on"), toBody(body));
    const Status status = replyStatus(QStringLiteral("on"), reply);
    if (!status)
        consoleLine(QStringLiteral("Exception: ") + status.error().message);
    co_return status;
}

QCoro::Task<Status> ServiceController::fetchSetProxyStop(CoreModes modes)
{
    nlohmann::ordered_json body;
    body["bypass"] = "";
    body["dns_ip"] = modes.tun() ? "223.5.5.5" : "";
    const Reply reply = co_await post(QStringLiteral("off"), toBody(body));
    const Status status = replyStatus(QStringLiteral("off"), reply);
    if (!status)
        consoleLine(QStringLiteral("Exception: ") + status.error().message);
    else if (m_journal)
        m_journal->recordService(false);
    co_return status;
}

}  // namespace vorta
