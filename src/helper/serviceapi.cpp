#include "helper/serviceapi.h"

#include "app/base/logger.h"
#include "helper/corelaunch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#ifndef VORTA_SERVICE_VERSION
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

// Reading typed fields; the first problem found is the error.
class Fields {
public:
    explicit Fields(const QJsonObject &object) : m_object(object) {}

    QString text(const char *name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (!value.isString())
            problem(name, "a text");
        return value.toString();
    }
    int port(const char *name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number > 65535 || number != static_cast<int>(number)) {
            problem(name, "a port number");
            return 0;
        }
        return static_cast<int>(number);
    }
    QStringList texts(const char *name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        QStringList result;
        bool valid = value.isArray();
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array) {
            valid = valid && item.isString();
            result << item.toString();
        }
        if (!valid)
            problem(name, "a list of texts");
        return result;
    }
    const QString &error() const { return m_error; }

private:
    void problem(const char *name, const char *expected)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("\"%1\" must be %2").arg(QLatin1String(name), QLatin1String(expected));
    }

    QJsonObject m_object;
    QString m_error;
};

// Host names and addresses only: these become arguments of root-run tools.
bool isHostName(const QString &host)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:\\[\\]]+(-[A-Za-z0-9_.:\\[\\]]+)*$"));
    return pattern.match(host).hasMatch();
}

}  // namespace

ServiceApi::ServiceApi(ApiSettings settings, CoreRunner &core, TrafficSwitch &traffic)
    : m_settings(std::move(settings)), m_core(core), m_traffic(traffic), m_peers(PeerCredentials::create())
{
}

std::optional<HttpResponse> ServiceApi::refuseCaller(const HttpRequest &request) const
{
    // Browsers send Origin with every cross-site POST: a web page must never drive a root service.
    if (request.hasHeader("origin"))
        return HttpResponse::result(403, 1, QStringLiteral("requests from web pages are refused"));
    if (m_peers->supported()) {
        const auto uid = m_peers->uidOfPeer(request.peerPort, request.localPort);
        if (!uid || !m_settings.allowedUids.contains(*uid))
            return HttpResponse::result(403, 1, QStringLiteral("this user may not use the service"));
    }
    return std::nullopt;
}

QCoro::Task<HttpResponse> ServiceApi::handle(HttpRequest request)
{
    if (const auto refused = refuseCaller(request))
        co_return *refused;
    static const QList<QByteArray> paths{"/info", "/start", "/stop", "/on", "/off"};
    if (!paths.contains(request.path))
        co_return HttpResponse::result(404, 1, QStringLiteral("unknown path"));
    if (request.method != "POST") {
        HttpResponse response = HttpResponse::result(405, 1, QStringLiteral("only POST is accepted"));
        response.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
        co_return response;
    }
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
    Fields fields(body);
    const QString coreName = fields.text("coreName");
    const QStringList arguments = fields.texts("args");
    if (!fields.error().isEmpty())
        co_return badRequest(fields.error());
    const Result<CoreLaunch> launch =
        checkCoreLaunch(coreName, arguments, m_settings.serviceDirectory, m_settings.coreName);
    if (!launch) {
        consoleLine(QStringLiteral("start refused: ") + launch.error().message);
        co_return HttpResponse::result(200, 1, launch.error().message);
    }
    const Status started = co_await m_core.start(*launch);
    if (!started)
        co_return HttpResponse::result(200, 2, started.error().message);
    co_return ok();
}

QCoro::Task<HttpResponse> ServiceApi::stop()
{
    co_await m_core.stop();
    co_return ok();
}

QCoro::Task<HttpResponse> ServiceApi::on(QJsonObject body)
{
    Fields fields(body);
    ProxyRequest request;
    request.httpPort = fields.port("http_port");
    request.httpsPort = fields.port("https_port");
    request.socksPort = fields.port("socks_port");
    const QString bypass = fields.text("bypass");
    request.dnsIp = fields.text("dns_ip");
    fields.text("dns_type");
    request.address = fields.text("address");
    if (!fields.error().isEmpty())
        co_return badRequest(fields.error());
    if (request.address.isEmpty())
        request.address = QStringLiteral("127.0.0.1");
    if (!isHostName(request.address))
        co_return badRequest(QStringLiteral("\"address\" must be a host name or address"));
    if (!request.dnsIp.isEmpty() && QHostAddress(request.dnsIp).isNull())
        co_return badRequest(QStringLiteral("\"dns_ip\" must be an IP address"));
    const QStringList entries = bypass.split(QLatin1Char(','));
    for (const QString &entry : entries) {
        const QString host = entry.trimmed();
        if (!host.isEmpty())
            request.bypass << host;
    }
    const Status status = co_await m_traffic.on(request);
    if (!status) {
        consoleLine(QStringLiteral("on: ") + status.error().message);
        co_return HttpResponse::result(200, 1, status.error().message);
    }
    co_return ok();
}

QCoro::Task<HttpResponse> ServiceApi::off(QJsonObject body)
{
    Fields fields(body);
    fields.text("bypass");
    const QString dnsIp = fields.text("dns_ip");
    if (!fields.error().isEmpty())
        co_return badRequest(fields.error());
    if (!dnsIp.isEmpty() && QHostAddress(dnsIp).isNull())
        co_return badRequest(QStringLiteral("\"dns_ip\" must be an IP address"));
    const Status status = co_await m_traffic.off(dnsIp);
    if (!status) {
        consoleLine(QStringLiteral("off: ") + status.error().message);
        co_return HttpResponse::result(200, 1, status.error().message);
    }
    co_return ok();
}

}  // namespace vorta::service
