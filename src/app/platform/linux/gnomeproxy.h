#pragma once
// The system proxy of GNOME (and desktops that read its settings): the org.gnome.system.proxy
// schemas, changed with "gsettings". The user's earlier values are remembered as gsettings prints
// them, so restoring writes back exactly what was there.

#include "app/platform/linux/desktopuser.h"
#include "app/platform/statefile.h"
#include "app/platform/systemproxy.h"

namespace vorta::linuxdesktop {

class GnomeProxy final : public SystemProxy {
public:
    GnomeProxy(const QString &stateFile, DesktopUser user) : m_state(stateFile), m_user(user) {}

    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override;
    QCoro::Task<Status> cleanProxy() override;
    QCoro::Task<Status> setBypass(QStringList hosts) override;

    // A text as a GVariant string literal ('...'), the form gsettings parses.
    static QString variantString(const QString &text);

private:
    QCoro::Task<Result<QString>> get(QString schema, QString key);
    QCoro::Task<Status> set(QString schema, QString key, QString value);
    QCoro::Task<Status> remember();
    // With nothing remembered: only the proxies that point at our own address go.
    QCoro::Task<Status> cleanOwnProxy();

    StateFile m_state;
    DesktopUser m_user;
};

}  // namespace vorta::linuxdesktop
