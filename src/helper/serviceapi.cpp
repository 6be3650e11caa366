/*
 * Answers the service's HTTP requests for one served user. identifyCaller runs when a connection
 * is accepted and refuseCaller on each request, both before any path is looked at. handle then
 * dispatches POST /info, /start, /stop, /on and /off. /start turns the caller's configuration into
 * a run folder and launches the core, /on and /off pass parsed requests to the traffic switch, and
 * /stop stops the core and restores what /on changed. Failures of the action itself still answer
 * HTTP 200, with code 1 or 2.
 */
#include "helper/serviceapi.h"

#include "app/base/logger.h"
#include "app/platform/serviceregistration.h"
#include "helper/corelaunch.h"
#include "helper/runconfiguration.h"
#include "helper/servicetoken.h"
#include "helper/trafficrequest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#ifndef VORTA_SERVICE_VERSION
// Used only when the build defines no version; /info reports it.
#define VORTA_SERVICE_VERSION "0.0.0"
#endif

namespace vorta::service {

namespace {

HttpResponse ok()
{
    return HttpResponse::result(200, 0, QString());
}

HttpResponse badRequest(const QString &message)
{
    return HttpResponse::result(400, 1, message);
}

// A non-array value or any non-string element gives nullopt; an empty array gives an empty list.
std::optional<QStringList> texts(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        result << item.toString();
    }
    return result;
}

}  // namespace

ServiceApi::ServiceApi(ApiSettings settings, CoreRunner &core, TrafficSwitch &traffic)
    : m_settings(std::move(settings)), m_core(core), m_traffic(traffic), m_peers(PeerCredentials::create())
{
}

Result<std::optional<uint>> ServiceApi::identifyCaller(const TcpEndpoint &peer, const TcpEndpoint &local) const
{
    // Where the platform cannot tell who connected, the connection is accepted without a uid, and
    // refuseCaller then skips its uid comparison.
    if (!m_peers->supported())
        return std::optional<uint>{};
    const auto uid = m_peers->uidOfPeer(peer, local);
    if (!uid)
        return Error::general(QStringLiteral("the caller could not be identified"));
    // A service with no served user refuses every caller it can identify.
    if (!m_settings.servedUid || *uid != *m_settings.servedUid)
        return Error::general(QStringLiteral("this user may not use the service"));
    return std::optional<uint>{uid};
}

std::optional<HttpResponse> ServiceApi::refuseCaller(const HttpRequest &request) const
{
    // Browsers send Origin with every cross-site POST: a web page must never drive a root service.
    if (request.hasHeader("origin"))
        return HttpResponse::result(403, 1, QStringLiteral("requests from web pages are refused"));
    // Checks run in a fixed order (web origin, setup, uid, token), so an unconfigured service says
    // so before asking for a token.
    if (!m_settings.servedUid || m_settings.token.isEmpty())
        return HttpResponse::result(403, 1, QStringLiteral("the service is not set up for any user; reinstall it"));
    if (m_peers->supported() && request.callerUid != m_settings.servedUid)
        return HttpResponse::result(403, 1, QStringLiteral("this user may not use the service"));
    // Header names are looked up in lower case here, as with "origin" above.
    if (!ServiceToken::matches(m_settings.token, request.header(QByteArray(ServiceRegistration::kTokenHeader).toLower())))
        return HttpResponse::result(401, 1, QStringLiteral("missing or wrong service token"));
    return std::nullopt;
}

QCoro::Task<HttpResponse> ServiceApi::handle(HttpRequest request)
{
    // Refusal comes before the path check, so callers without the token cannot learn which paths
    // exist.
    if (const auto refused = refuseCaller(request))
        co_return *refused;
    static const QList<QByteArray> paths{"/info", "/start", "/stop", "/on", "/off"};
    if (!paths.contains(request.path))
        co_return HttpResponse::result(404, 1, QStringLiteral("unknown path"));
    // A known path with another method gets 405 and an Allow: POST header.
    if (request.method != "POST") {
        HttpResponse response = HttpResponse::result(405, 1, QStringLiteral("only POST is accepted"));
        response.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
        co_return response;
    }
    // /info and /stop take no body; the others need a JSON object.
    if (request.path == "/info")
        co_return info();
    if (request.path == "/stop")
        co_return co_await stop();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return badRequest(QStringLiteral("the body must be a JSON object"));
    if (request.path == "/start")
        co_return co_await start(document.object());
    if (request.path == "/on")
        co_return co_await on(document.object());
    co_return co_await off(document.object());
}

HttpResponse ServiceApi::info() const
{
    HttpResponse response;
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral(VORTA_SERVICE_VERSION)},
                                              {QStringLiteral("pid"), QCoreApplication::applicationPid()}})
                        .toJson(QJsonDocument::Compact);
    return response;
}

QCoro::Task<HttpResponse> ServiceApi::start(QJsonObject body)
{
    const QJsonValue coreName = body.value(QStringLiteral("coreName"));
    const auto arguments = texts(body.value(QStringLiteral("args")));
    if (!coreName.isString())
        co_return badRequest(QStringLiteral("\"coreName\" must be a text"));
    if (!arguments)
        co_return badRequest(QStringLiteral("\"args\" must be a list of texts"));

    // The caller's own file, made fit for a root core, in root's own folder.
    const auto refuse = [](const QString &message) {
        consoleLine(QStringLiteral("start refused: ") + message);
        return HttpResponse::result(400, 1, message);
    };
    // Checked against the configured core name, the request yields the configuration folder and
    // file name read next.
    const auto request = checkStartRequest(coreName.toString(), *arguments, m_settings.coreName);
    if (!request)
        co_return refuse(request.error().message);
    const auto core = ownCore(m_settings.serviceDirectory, m_settings.coreName);
    if (!core)
        co_return HttpResponse::result(500, 2, core.error().message);
    // servedUid is set here because refuseCaller rejects requests when it is empty; the file must
    // belong to that user.
    const auto content = readCallerConfiguration(request->configDirectory, request->configFileName, *m_settings.servedUid);
    if (!content)
        co_return refuse(content.error().message);
    const auto configuration = sanitizeConfiguration(*content);
    if (!configuration)
        co_return refuse(configuration.error().message);
    const RunFolder run(m_settings.runFolder);
    // Failures in the service's own files answer 500 with code 2, while refusals of the caller's
    // input answer 400 with code 1.
    if (const Status prepared = run.prepare(*configuration, m_settings.geoDataFolder); !prepared)
        co_return HttpResponse::result(500, 2, prepared.error().message);

    CoreLaunch launch;
    launch.program = *core;
    // The core gets the run folder as -d and as its working directory, and the sanitized file
    // written there as -f.
    launch.arguments << QStringLiteral("-d") << run.path() << QStringLiteral("-f") << run.configurationFile();
    launch.workingDirectory = run.path();
    const Status started = co_await m_core.start(launch);
    // A core that fails to start still answers HTTP 200, with code 2 and the reason.
    if (!started)
        co_return HttpResponse::result(200, 2, started.error().message);
    co_return ok();
}

QCoro::Task<HttpResponse> ServiceApi::stop()
{
    // The core is stopped before the settings are restored, and the outcome of the stop itself is
    // not checked.
    co_await m_core.stop();
    // No core, no proxy: what "on" changed goes back before the answer.
    const Status restored = co_await m_traffic.restoreRemembered();
    if (!restored) {
        consoleLine(QStringLiteral("stop: ") + restored.error().message);
        co_return HttpResponse::result(200, 1, restored.error().message);
    }
    co_return ok();
}

QCoro::Task<HttpResponse> ServiceApi::on(QJsonObject body)
{
    const auto request = parseOnRequest(body);
    if (!request)
        co_return badRequest(request.error().message);
    const Status status = co_await m_traffic.on(*request);
    if (!status) {
        consoleLine(QStringLiteral("on: ") + status.error().message);
        co_return HttpResponse::result(200, 1, status.error().message);
    }
    co_return ok();
}

QCoro::Task<HttpResponse> ServiceApi::off(QJsonObject body)
{
    // Only a malformed body gives 400; a failure of the switch itself is logged and answered with
    // 200 and code 1, as for on.
    const auto dnsFallback = parseOffRequest(body);
    if (!dnsFallback)
        co_return badRequest(dnsFallback.error().message);
    const Status status = co_await m_traffic.off(*dnsFallback);
    if (!status) {
        consoleLine(QStringLiteral("off: ") + status.error().message);
        co_return HttpResponse::result(200, 1, status.error().message);
    }
    co_return ok();
}

}  // namespace vorta::service
