#pragma once
// The system proxy on macOS: every enabled network service gets the same HTTP, HTTPS and SOCKS
// proxy through "networksetup". What each service had before is remembered per service.

#include "app/platform/statefile.h"
#include "app/platform/systemproxy.h"

#include <QJsonObject>

namespace vorta::macos {

class NetworkSetupProxy final : public SystemProxy {
public:
    explicit NetworkSetupProxy(const QString &stateFile) : m_state(stateFile) {}

    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override;
    QCoro::Task<Status> cleanProxy() override;
    QCoro::Task<Status> setBypass(QStringList hosts) override;

private:
    // Adds every service that is not remembered yet to the state file, before anything changes.
    QCoro::Task<Result<QStringList>> rememberServices();
    QCoro::Task<Result<QJsonObject>> snapshot(QString service);
    QCoro::Task<Status> restore(QString service, QJsonObject saved);
    // Nothing remembered: switches off only the proxies of the service that point at us.
    QCoro::Task<Status> switchOffOwn(QString service);

    StateFile m_state;
};

}  // namespace vorta::macos
