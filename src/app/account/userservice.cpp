/*
 * Looks up LocalStorageService in the dependency registry on each call and passes its answer on.
 * When none is registered yet, the call fails with a general error.
 */
#include "app/account/userservice.h"

#include "app/base/dependencyregistry.h"
#include "app/account/localstorageservice.h"

namespace vorta {

QCoro::Task<Result<std::optional<LocalUser>>> UserService::fetchLocalUser()
{
    auto &registry = DependencyRegistry::instance();
    if (!registry.isRegistered<LocalStorageService>())
        co_return Error::general(QStringLiteral("LocalStorageService is not registered"));
    co_return co_await registry.find<LocalStorageService>()->fetchLocalUser();
}

}  // namespace vorta
