#include "app/platform/systemproxy.h"

namespace vorta {

namespace {
// Placeholder until the desktop backends land: changes nothing.
class NoSystemProxy final : public SystemProxy {
public:
    QCoro::Task<Status> setProxy(Kind, QString, int) override { co_return Status{}; }
    QCoro::Task<Status> cleanProxy() override { co_return Status{}; }
};
}  // namespace

std::unique_ptr<SystemProxy> SystemProxy::create(const QString &)
{
    return std::make_unique<NoSystemProxy>();
}

}  // namespace vorta
