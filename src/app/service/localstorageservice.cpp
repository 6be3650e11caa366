/*
 * Loads the saved local user: the "localUser" text is read from the shared preferences and decoded
 * from JSON into a LocalUser, while an absent entry yields an empty optional, not an error.
 */
#include "app/service/localstorageservice.h"

#include "app/common/sharedpreferencesutil.h"
#include "app/data/model/jsonmapper.h"

namespace vorta {

QCoro::Task<Result<std::optional<LocalUser>>> LocalStorageService::fetchLocalUser()
{
    const std::optional<QString> stored = co_await SharedPreferencesUtil::_singleton().getString(QStringLiteral("localUser"));
    if (!stored)
        co_return std::optional<LocalUser>{};
    co_return jsonmapper::read<LocalUser>(*stored);
}

}  // namespace vorta
