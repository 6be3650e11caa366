#pragma once
// The system proxy of KDE Plasma: the [Proxy Settings] group of kioslaverc, read and written with
// kreadconfig5 / kwriteconfig5.

#include "app/platform/linux/desktopuser.h"
#include "app/platform/statefile.h"
#include "app/platform/systemproxy.h"

namespace vorta::linuxdesktop {

class KdeProxy final : public SystemProxy {
public:
    KdeProxy(const QString &stateFile, DesktopUser user) : m_state(stateFile), m_user(user) {}

    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override;
    QCoro::Task<Status> cleanProxy() override;
    QCoro::Task<Status> setBypass(QStringList hosts) override;

private:
    QCoro::Task<Result<QString>> read(QString key);
    // An empty value removes the key, which is how a key that was never set is restored.
    QCoro::Task<Status> write(QString key, QString value);
    QCoro::Task<Status> remember();
    // With nothing remembered: only the proxies that point at our own address go.
    QCoro::Task<Status> cleanOwnProxy();
    // Running programs re-read their proxy settings (best effort; KIO also reads them at start).
    QCoro::Task<void> notifyChange();

    StateFile m_state;
    DesktopUser m_user;
};

}  // namespace vorta::linuxdesktop
