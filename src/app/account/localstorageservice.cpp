/*
 * Reads the stored "localUser" text from shared preferences and maps it into a LocalUser. When
 * nothing is stored the result is an empty optional, not an error.
 */
#include "app/account/localstorageservice.h"

#include "app/settings/sharedpreferencesutil.h"
#include "app/account/records/jsonmapper.h"

namespace vorta {

QCoro::Task<Result<std::optional<LocalUser>>> LocalStorageService::fetchLocalUser()
{
    const std::optional<QString> stored = co_await SharedPreferencesUtil::_singleton().getString(StoredKeys::localUser);
    if (!stored)
        co_return std::optional<LocalUser>{};
    co_return jsonmapper::read<LocalUser>(*stored);
}

}  // namespace vorta
