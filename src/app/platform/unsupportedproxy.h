#pragma once
// The system proxy where the desktop offers nothing we can drive: every call fails with a clear
// message instead of pretending the proxy was set.

#include "app/platform/systemproxy.h"

namespace vorta {

class UnsupportedProxy final : public SystemProxy {
public:
    static QString message();

    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override;
    QCoro::Task<Status> cleanProxy() override;
    QCoro::Task<Status> setBypass(QStringList hosts) override;
};

}  // namespace vorta
