#pragma once
// Gives the screens the stored login record ("localUser"). Registered once at start-up in the
// dependency registry; it keeps no state of its own.

#include "app/base/result.h"
#include "app/base/controllerbase.h"
#include "app/account/records/localuser.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace vorta {

class LocalStorageService : public ControllerBase {
    Q_OBJECT
public:
    using ControllerBase::ControllerBase;

    // The stored "localUser" record; absent when nothing is stored. A stored text that is not a
    // valid record fails with the mapping error.
    QCoro::Task<Result<std::optional<LocalUser>>> fetchLocalUser();
};

}  // namespace vorta
