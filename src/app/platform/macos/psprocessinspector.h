#pragma once
// Process identities on macOS through "ps": the owner, the start time and the executable of one
// pid ("ps -o uid=,lstart=,comm= -p <pid>"; comm is the executable's full path there).

#include "app/platform/processinspector.h"

namespace vorta::macos {

class PsProcessInspector final : public ProcessInspector {
public:
    QCoro::Task<std::optional<ProcessIdentity>> identify(qint64 pid) override;
    // One line of that output as an identity; none when it does not have the expected shape.
    static std::optional<ProcessIdentity> parse(qint64 pid, const QString &line);
};

}  // namespace vorta::macos
