#pragma once
// The service's HTTP interface: POST /info, /start, /stop, /on, /off with JSON bodies. A caller
// must be the served user (checked when its connection is accepted, where the platform can
// tell), must send the service's token, and must not be a web page (requests with an Origin
// header). Every refusal is an HTTP error with a short reason and changes nothing.

#include "app/platform/peercredentials.h"
#include "helper/corerunner.h"
#include "helper/httpmessage.h"
#include "helper/trafficswitch.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>

namespace vorta::service {

struct ApiSettings {
    QString serviceDirectory;  // folder of the service executable: the core must lie there
    QString coreName;          // "core-linux" / "core-darwin"
    QString runFolder;         // root's folder that the core runs in
    QString geoDataFolder;     // copied into the run folder before each start
    std::optional<uint> servedUid;  // none: refuse everyone (the install record cannot be trusted)
    QByteArray token;               // empty: refuse everyone
};

class ServiceApi {
public:
    ServiceApi(ApiSettings settings, CoreRunner &core, TrafficSwitch &traffic);

    // Decides when a connection is accepted whose it is (see HttpServer::CallerCheck).
    Result<std::optional<uint>> identifyCaller(const TcpEndpoint &peer, const TcpEndpoint &local) const;
    QCoro::Task<HttpResponse> handle(HttpRequest request);

private:
    std::optional<HttpResponse> refuseCaller(const HttpRequest &request) const;
    HttpResponse info() const;
    QCoro::Task<HttpResponse> start(QJsonObject body);
    QCoro::Task<HttpResponse> stop();
    QCoro::Task<HttpResponse> on(QJsonObject body);
    QCoro::Task<HttpResponse> off(QJsonObject body);

    ApiSettings m_settings;
    CoreRunner &m_core;
    TrafficSwitch &m_traffic;
    std::unique_ptr<PeerCredentials> m_peers;
};

}  // namespace vorta::service
