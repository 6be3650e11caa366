#pragma once
// The service as a launchd daemon, "/Library/LaunchDaemons/com.vorta.service.plist".

#include "app/platform/serviceregistration.h"

namespace vorta::macos {

class LaunchdRegistration final : public ServiceRegistration {
public:
    explicit LaunchdRegistration(QString daemonDirectory) : m_directory(std::move(daemonDirectory)) {}

    static QString label();
    // The property list's text for this launch.
    static QString plistText(const ServiceLaunch &launch);

    QString definitionFile() const override;
    QCoro::Task<Status> install(ServiceLaunch launch) override;
    QCoro::Task<Status> uninstall() override;
    QCoro::Task<Status> start() override;
    QCoro::Task<Status> stop() override;

private:
    QString m_directory;
};

}  // namespace vorta::macos
