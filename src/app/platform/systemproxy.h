#pragma once
// The desktop's system proxy: set the HTTP, HTTPS or SOCKS proxy on every network service (macOS)
// or in the desktop's settings (Linux), and clean it again. Before the first change the backend
// remembers what the user had (in a small file, so it survives a crash) and cleaning restores it.
// With nothing remembered, cleaning switches off only what points at our own address: a proxy
// the user set themselves is never ours to clear.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

namespace vorta {

class SystemProxy {
public:
    enum class Kind { Http, Https, Socks };

    virtual ~SystemProxy() = default;
    virtual QCoro::Task<Status> setProxy(Kind kind, QString host, int port) = 0;
    virtual QCoro::Task<Status> cleanProxy() = 0;
    // Hosts and networks that bypass the proxy while it is set; cleaning restores the user's list.
    virtual QCoro::Task<Status> setBypass(QStringList hosts)
    {
        Q_UNUSED(hosts);
        co_return Status{};
    }

    // The address our core listens on (setProxy records it too). Until it is known, cleaning
    // with nothing remembered touches nothing.
    virtual void setOwnAddress(QString host, int port)
    {
        m_ownHost = std::move(host);
        m_ownPort = port;
    }
    bool pointsAtUs(const QString &host, int port) const
    {
        return m_ownPort > 0 && port == m_ownPort && host == m_ownHost;
    }

    // The backend for this platform and desktop. `stateFile` is where the user's earlier
    // settings are remembered.
    static std::unique_ptr<SystemProxy> create(const QString &stateFile);
    // The same for the desktop session of another user (the privileged service acts for the
    // user who installed it); on macOS the settings are machine-wide and `uid` changes nothing.
    static std::unique_ptr<SystemProxy> createForUser(const QString &stateFile, uint uid);

protected:
    QString m_ownHost;
    int m_ownPort = 0;
};

}  // namespace vorta
