#pragma once
// Running one platform tool and turning its outcome into a Status with a readable reason.

#include "app/base/result.h"
#include "app/platform/commandrunner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace vorta {

// The failure text for a tool that did not succeed ("gsettings: command not found", its stderr...).
QString toolFailure(const QString &program, const ProcessResult &result);

// Runs the tool; its standard output when it succeeded, otherwise an error naming the tool.
QCoro::Task<Result<QString>> runTool(QString program, QStringList arguments);

}  // namespace vorta
