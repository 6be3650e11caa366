#include "app/controller/globalcontroller.h"

// Start-up and exit of the whole application.

namespace vorta {

QCoro::Task<Status> GlobalController::init()
{
    co_return Status{};
}

void GlobalController::watchExit() {}

QCoro::Task<void> GlobalController::handleExit()
{
    emit exitFinished();
    co_return;
}

QCoro::Task<void> GlobalController::stopAllCore()
{
    co_return;
}

void GlobalController::dispose() {}

}  // namespace vorta
