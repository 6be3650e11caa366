#pragma once
// The service's command line: [-port <port>] [--state-dir <dir>] [--unit-dir <dir>]
// [--install-dir <dir>] [actions...]
// where the actions "stop", "uninstall", "install" and "start" run in the order given; without
// actions the service serves until SIGTERM or SIGINT.

#include "app/base/result.h"

#include <QString>
#include <QStringList>

namespace vorta::service {

struct ServiceOptions {
    int port = 9899;
    QStringList actions;
    QString stateDirectory;       // where remembered settings, the install record and the core log live
    bool stateDirectoryGiven = false;
    QString definitionDirectory;  // replaces the service manager's folder (empty: the system's)
    QString installDirectory;     // where install puts the root-owned copy of the service and core
};

Result<ServiceOptions> parseCommandLine(const QStringList &arguments);

}  // namespace vorta::service
