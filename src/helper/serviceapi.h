#pragma once
// The service's HTTP interface: POST /info, /start, /stop, /on, /off with JSON bodies. Only the
// allowed local users may call it, and never a web page (requests with an Origin header).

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
    QSet<uint> allowedUids;
};

class ServiceApi {
public:
    ServiceApi(ApiSettings settings, CoreRunner &core, TrafficSwitch &traffic);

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
