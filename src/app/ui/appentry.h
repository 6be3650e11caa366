#pragma once
// The application library's entry point, run by the runner once the application object exists.

#include "app/common/result.h"

#include <QCoro/QCoroTask>

namespace vorta {

// Runs the start-up sequence and shows the root view. A failure means start-up ended without a screen.
QCoro::Task<Status> main();

}  // namespace vorta
