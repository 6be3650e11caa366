#include "app/service/localstorageservice.h"

namespace vorta {

// Placeholder until the credential store is in: nothing is stored yet.
QCoro::Task<Result<std::optional<LocalUser>>> LocalStorageService::fetchLocalUser()
{
    co_return std::optional<LocalUser>{};
}

}  // namespace vorta
