#pragma once
// The system proxy on Linux: finds out on first use which desktop settings can be driven (GNOME's
// gsettings schema, else KDE's kwriteconfig5, else none) and hands every call to that backend.
// Finding out runs tools, so it waits for the first call instead of blocking at creation.

#include "app/platform/linux/desktopuser.h"
#include "app/platform/systemproxy.h"

namespace vorta::linuxdesktop {

class DesktopProxy final : public SystemProxy {
public:
    DesktopProxy(const QString &stateFile, DesktopUser user) : m_stateFile(stateFile), m_user(user) {}

    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override;
    QCoro::Task<Status> cleanProxy() override;
    QCoro::Task<Status> setBypass(QStringList hosts) override;
    void setOwnAddress(QString host, int port) override;

    // The backend for the tools present now.
    static QCoro::Task<std::unique_ptr<SystemProxy>> detect(QString stateFile, DesktopUser user);

private:
    QCoro::Task<SystemProxy *> backend();

    QString m_stateFile;
    DesktopUser m_user;
    std::unique_ptr<SystemProxy> m_backend;
};

}  // namespace vorta::linuxdesktop
