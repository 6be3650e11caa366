#pragma once
// State of a core or service process.

#include <QObject>

namespace vorta {
Q_NAMESPACE

enum class RunningState { stoped, starting, running, stopping, error, uninstall };
Q_ENUM_NS(RunningState)

}  // namespace vorta
