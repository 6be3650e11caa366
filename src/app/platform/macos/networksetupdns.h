#pragma once
// DNS servers on macOS, per network service, through "networksetup -getdnsservers/-setdnsservers".

#include "app/platform/dnssettings.h"
#include "app/platform/statefile.h"

namespace vorta::macos {

class NetworkSetupDns final : public DnsSettings {
public:
    explicit NetworkSetupDns(const QString &stateFile) : m_state(stateFile) {}

    QCoro::Task<Status> setServers(QStringList servers) override;
    QCoro::Task<Status> restore(QStringList fallback) override;

private:
    QCoro::Task<Status> setOn(QString service, QStringList servers);

    StateFile m_state;
};

}  // namespace vorta::macos
