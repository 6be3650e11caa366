#pragma once
// Running a program with administrator rights; the operating system asks for the password.

#include "app/platform/commandrunner.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace vorta {

class AdminLauncher {
public:
    virtual ~AdminLauncher() = default;
    // The program's exit code and output; a refused password prompt is a non-zero exit code.
    virtual QCoro::Task<ProcessResult> runAsAdmin(QString executable, QStringList arguments) = 0;

    static std::unique_ptr<AdminLauncher> create();
};

}  // namespace vorta
