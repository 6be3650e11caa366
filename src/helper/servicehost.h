#pragma once
// The serving service: the HTTP interface on 127.0.0.1, the core it runs, and the switched
// settings, which go back to the user's whenever the core ends and when the service is told to end.

#include "helper/commandline.h"
#include "helper/corerunner.h"
#include "helper/httpserver.h"
#include "helper/serviceapi.h"
#include "helper/statedirectory.h"
#include "helper/trafficswitch.h"

#include <QObject>
#include <memory>
#include <optional>

namespace vorta::service {

class ServiceHost : public QObject {
    Q_OBJECT
public:
    explicit ServiceHost(const ServiceOptions &options, QObject *parent = nullptr);

    // Listens; false (with the reason on standard error) when that is impossible.
    bool start();
    // Stops the core, restores the user's settings, then ends the event loop.
    QCoro::Task<void> shutdown();

private:
    QCoro::Task<void> restoreSettings(QString reason);

    ServiceOptions m_options;
    StateDirectory m_state;
    std::optional<uint> m_servedUid;  // none: the install record cannot be trusted
    std::unique_ptr<CoreRunner> m_core;
    std::unique_ptr<TrafficSwitch> m_traffic;
    std::unique_ptr<ServiceApi> m_api;
    std::unique_ptr<HttpServer> m_server;
    bool m_shuttingDown = false;
};

}  // namespace vorta::service
