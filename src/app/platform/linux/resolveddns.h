#pragma once
// DNS servers on Linux through systemd-resolved ("resolvectl dns <link> …", "resolvectl revert").
// Every link except the loopback gets the servers; what each link had is remembered.

#include "app/platform/dnssettings.h"
#include "app/platform/statefile.h"

#include <QList>
#include <QPair>

namespace vorta::linuxdesktop {

class ResolvedDns final : public DnsSettings {
public:
    explicit ResolvedDns(const QString &stateFile) : m_state(stateFile) {}

    QCoro::Task<Status> setServers(QStringList servers) override;
    QCoro::Task<Status> restore(QStringList fallback) override;

    // Links and their servers from the output of "resolvectl dns" ("Link 2 (eth0): 10.0.0.1").
    static QList<QPair<QString, QStringList>> parseLinks(const QString &output);

private:
    QCoro::Task<Result<QList<QPair<QString, QStringList>>>> links();
    QCoro::Task<Status> setOn(QString link, QStringList servers);

    StateFile m_state;
};

}  // namespace vorta::linuxdesktop
