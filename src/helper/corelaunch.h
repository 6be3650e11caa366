#pragma once
// What the service agrees to run as root: only the core executable that lies beside the service
// executable, with exactly "-d <configuration directory> -f <file inside it>".

#include "app/base/result.h"

#include <QString>
#include <QStringList>

namespace vorta::service {

struct CoreLaunch {
    QString program;           // the resolved core executable
    QStringList arguments;
    QString workingDirectory;  // the configuration directory
};

// `serviceDirectory` is the folder of the running service executable, `coreName` the core's file
// name there ("core-linux" / "core-darwin").
Result<CoreLaunch> checkCoreLaunch(const QString &requestedProgram, const QStringList &arguments,
                                   const QString &serviceDirectory, const QString &coreName);

}  // namespace vorta::service
