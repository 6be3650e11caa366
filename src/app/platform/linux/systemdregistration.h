#pragma once
// The service as a systemd unit, "vorta-service.service".

#include "app/platform/serviceregistration.h"

namespace vorta::linuxdesktop {

class SystemdRegistration final : public ServiceRegistration {
public:
    explicit SystemdRegistration(QString unitDirectory) : m_directory(std::move(unitDirectory)) {}

    static QString unitName();
    // The unit file's text for this launch.
    static QString unitText(const ServiceLaunch &launch);

    QString definitionFile() const override;
    QCoro::Task<Status> install(ServiceLaunch launch) override;
    QCoro::Task<Status> uninstall() override;
    QCoro::Task<Status> start() override;
    QCoro::Task<Status> stop() override;

private:
    QString m_directory;
};

}  // namespace vorta::linuxdesktop
