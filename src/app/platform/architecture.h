#pragma once
// The machine's processor architecture as the core's file and process names spell it, read once
// at start-up with `uname -m`.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vorta {

class Architecture {
public:
    // "amd64" for x86_64, "arm64" for aarch64/arm64; an error "Unsupported Architecture" otherwise.
    static Result<QString> fromMachine(const QString &unameOutput);

    // Runs `uname -m`, maps its answer and remembers it for current().
    static QCoro::Task<Result<QString>> detect();

    // The architecture found by the last detect(); empty before.
    static QString current();

private:
    static QString s_current;
};

}  // namespace vorta
