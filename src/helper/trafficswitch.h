#pragma once
// Switching the machine's traffic to the core and back: the system proxy (HTTP, HTTPS, SOCKS and
// the bypass list) and, for TUN mode, the DNS servers. What the user had is remembered in the
// state directory and put back by "off", when the core dies, and when the service stops.

#include "app/base/result.h"
#include "app/platform/dnssettings.h"
#include "app/platform/systemproxy.h"
#include "app/base/asyncmutex.h"
#include "helper/statedirectory.h"

#include <QStringList>
#include <memory>

namespace vorta::service {

struct ProxyRequest {
    QString address;
    int httpPort = 0;   // 0: leave that kind alone
    int httpsPort = 0;
    int socksPort = 0;
    QStringList bypass;
    QString dnsIp;      // empty: leave DNS alone
};

class TrafficSwitch {
public:
    // `desktopUid` is the user whose desktop proxy settings are switched (Linux).
    TrafficSwitch(const StateDirectory &state, uint desktopUid);

    QCoro::Task<Status> on(ProxyRequest request);
    // Restores what "on" remembered. DNS falls back to `dnsFallback` only when nothing was remembered.
    QCoro::Task<Status> off(QString dnsFallback);
    // Puts back only what is remembered (after the core died, at shutdown, on uninstall).
    QCoro::Task<Status> restoreRemembered();

private:
    StateDirectory m_state;
    std::unique_ptr<SystemProxy> m_proxy;
    std::unique_ptr<DnsSettings> m_dns;
    AsyncMutex m_mutex;
};

}  // namespace vorta::service
