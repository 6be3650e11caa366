/*
 * Picks a Linux desktop proxy backend on the first operation and forwards every operation to it.
 * The own address is kept here, so it reaches the backend whichever is called first.
 */
#include "app/platform/linux/desktopproxy.h"

#include "app/platform/linux/gnomeproxy.h"
#include "app/platform/linux/kdeproxy.h"
#include "app/platform/unsupportedproxy.h"
#include "app/platform/commandrunner.h"

namespace vorta::linuxdesktop {

QCoro::Task<std::unique_ptr<SystemProxy>> DesktopProxy::detect(QString stateFile, DesktopUser user)
{
    if (!CommandRunner::resolve(QStringLiteral("gsettings")).isEmpty()) {
        const QStringList arguments{QStringLiteral("list-schemas")};
        const ProcessResult schemas = co_await CommandRunner::run(QStringLiteral("gsettings"), arguments);
        // The schema must appear as a whole output line; a line such as
        // org.gnome.system.proxy.http alone does not match.
        if (schemas.succeeded() && schemas.stdOut.split(QLatin1Char('\n')).contains(QStringLiteral("org.gnome.system.proxy")))
            co_return std::make_unique<GnomeProxy>(stateFile, user);
    }
    // KDE is chosen by the tool being on PATH alone, without running it; with neither tool, the
    // unsupported backend is used.
    if (!CommandRunner::resolve(QStringLiteral("kwriteconfig5")).isEmpty())
        co_return std::make_unique<KdeProxy>(stateFile, user);
    co_return std::make_unique<UnsupportedProxy>();
}

QCoro::Task<SystemProxy *> DesktopProxy::backend()
{
    if (!m_backend) {
        auto found = co_await detect(m_stateFile, m_user);
        if (!m_backend) {  // a concurrent first call may have finished meanwhile
            m_backend = std::move(found);
            // An address set before detection was only stored on this object; it is passed on only
            // when its port is above 0.
            if (m_ownPort > 0)
                m_backend->setOwnAddress(m_ownHost, m_ownPort);
        }
    }
    co_return m_backend.get();
}

void DesktopProxy::setOwnAddress(QString host, int port)
{
    SystemProxy::setOwnAddress(host, port);
    // Without a backend yet, backend() passes the stored address on when it creates one.
    if (m_backend)
        m_backend->setOwnAddress(host, port);
}

QCoro::Task<Status> DesktopProxy::setProxy(Kind kind, QString host, int port)
{
    // detect returns a backend on each of its paths, so target is never null.
    SystemProxy *target = co_await backend();
    co_return co_await target->setProxy(kind, host, port);
}

QCoro::Task<Status> DesktopProxy::cleanProxy()
{
    SystemProxy *target = co_await backend();
    co_return co_await target->cleanProxy();
}

QCoro::Task<Status> DesktopProxy::setBypass(QStringList hosts)
{
    SystemProxy *target = co_await backend();
    co_return co_await target->setBypass(hosts);
}

}  // namespace vorta::linuxdesktop
