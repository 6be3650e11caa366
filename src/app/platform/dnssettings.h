#pragma once
// The system's DNS servers. Before the first change the backend remembers what was there (in a
// small file, so it survives a crash); restoring puts exactly that back.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

namespace vorta {

class DnsSettings {
public:
    virtual ~DnsSettings() = default;
    virtual QCoro::Task<Status> setServers(QStringList servers) = 0;
    // Puts back the remembered servers and forgets them. With nothing remembered, sets `fallback`
    // instead (when it is not empty).
    virtual QCoro::Task<Status> restore(QStringList fallback) = 0;

    static std::unique_ptr<DnsSettings> create(const QString &stateFile);
};

}  // namespace vorta
