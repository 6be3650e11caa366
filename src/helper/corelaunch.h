#pragma once
// What the service agrees to run as root: only its own core (the executable beside the service,
// root-owned down to every folder above it), in the service's run folder. The caller names the
// core by its file name and its configuration as "-d <directory> -f <file in that directory>";
// the configuration is read from there, never handed to the core as it stands.

#include "app/base/result.h"

#include <QString>
#include <QStringList>

namespace vorta::service {

struct CoreLaunch {
    QString program;           // the resolved core executable
    QStringList arguments;
    QString workingDirectory;
};

struct StartRequest {
    QString configDirectory;
    QString configFileName;    // a plain name inside configDirectory
};

// `coreName` is the core's file name ("core-linux" / "core-darwin").
Result<StartRequest> checkStartRequest(const QString &requestedProgram, const QStringList &arguments,
                                       const QString &coreName);

// The core beside the service in `serviceDirectory`, when root may run it.
Result<QString> ownCore(const QString &serviceDirectory, const QString &coreName);

}  // namespace vorta::service
