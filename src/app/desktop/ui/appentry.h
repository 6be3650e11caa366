#pragma once
// The application library's entry point, run by the runner once the application object exists
// and the platform services are registered.

#include "app/base/result.h"

#include <QCoro/QCoroTask>

namespace vorta {

// Runs the start-up sequence and shows the root view. A failure means start-up ended without a screen.
QCoro::Task<Status> main();

// Releases everything main() set up; the runner calls it after the event loop has ended.
void shutdown();

}  // namespace vorta
