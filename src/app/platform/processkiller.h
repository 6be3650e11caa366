#pragma once
// Killing leftover processes by name (with signal 9), for the core and the service executables:
// only processes of this user whose executable has exactly that name.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace vorta {

class ProcessKiller {
public:
    virtual ~ProcessKiller() = default;
    // Kills this user's processes of the executable named `name`; the outcome is not reported.
    virtual QCoro::Task<void> killProcess(QString name) = 0;

    static std::unique_ptr<ProcessKiller> create();
};

}  // namespace vorta
