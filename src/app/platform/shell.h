#pragma once
// The shell utilities the rest of the client calls: administrator rights and killing by name,
// each through this platform's backend.

#include "app/platform/commandrunner.h"

#include <QCoro/QCoroTask>

namespace vorta {

QCoro::Task<ProcessResult> runAsAdmin(QString executable, QStringList arguments);
QCoro::Task<void> killProcess(QString name);

}  // namespace vorta
