#pragma once
// The desktop's system proxy: set the HTTP, HTTPS or SOCKS proxy on every network service (macOS)
// or in the desktop's settings (Linux), and clean it again. Before the first change the backend
// remembers what the user had (in a small file, so it survives a crash) and cleaning restores it.

#include "app/common/result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace vorta {

class SystemProxy {
public:
    enum class Kind { Http, Https, Socks };

    virtual ~SystemProxy() = default;
    virtual QCoro::Task<Status> setProxy(Kind kind, QString host, int port) = 0;
    virtual QCoro::Task<Status> cleanProxy() = 0;

    // The backend for this platform and desktop. `stateFile` is where the user's earlier
    // settings are remembered.
    static std::unique_ptr<SystemProxy> create(const QString &stateFile);
};

}  // namespace vorta
