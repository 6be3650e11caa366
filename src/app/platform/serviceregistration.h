#pragma once
// Registering the privileged service with the system's service manager (launchd on macOS,
// systemd on Linux), and starting and stopping it there.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

namespace vorta {

struct ServiceLaunch {
    QString executable;
    QStringList arguments;
};

class ServiceRegistration {
public:
    virtual ~ServiceRegistration() = default;

    // The file that registers the service (the launchd property list or the systemd unit).
    virtual QString definitionFile() const = 0;
    bool isInstalled() const;

    // Writes the definition and has the service manager load it (and run it).
    virtual QCoro::Task<Status> install(ServiceLaunch launch) = 0;
    // Stops the service and removes the definition; nothing to do when it is not installed.
    virtual QCoro::Task<Status> uninstall() = 0;
    virtual QCoro::Task<Status> start() = 0;
    // Stops the running instance; nothing to do when it is not installed.
    virtual QCoro::Task<Status> stop() = 0;

    // `definitionDirectory` replaces the system's folder for service definitions when not empty.
    static std::unique_ptr<ServiceRegistration> create(const QString &definitionDirectory = {});
    // Where the service keeps what it remembers (root-owned).
    static QString defaultStateDirectory();
    // The file with the service's token, readable only by the user who installed the service
    // (VORTA_SERVICE_TOKEN_FILE names another, for a service run on a test port), and the request
    // header that carries it.
    static QString tokenFile();
    static constexpr const char *kTokenHeader = "X-Vorta-Token";
};

}  // namespace vorta
