#pragma once
// The home screen's access to the stored login: asks the registered LocalStorageService.

#include "app/base/result.h"
#include "app/account/records/localuser.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace vorta {

class UserService {
public:
    QCoro::Task<Result<std::optional<LocalUser>>> fetchLocalUser();
};

}  // namespace vorta
