#pragma once
// The console plug-in's native side ("zo_base_help": showConsole, hideConsole).

#include "app/common/result.h"

#include <QCoro/QCoroTask>

namespace vorta {

class ConsoleService {
public:
    virtual ~ConsoleService() = default;
    virtual QCoro::Task<Status> showConsole() = 0;
    virtual QCoro::Task<Status> hideConsole() = 0;
};

}  // namespace vorta
