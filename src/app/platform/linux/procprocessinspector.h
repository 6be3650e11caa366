#pragma once
// Process identities on Linux, read from /proc: the exe link, the owner of the process folder
// and the start time in clock ticks since boot together with the boot's id.

#include "app/platform/processinspector.h"

namespace vorta::linuxdesktop {

class ProcProcessInspector final : public ProcessInspector {
public:
    QCoro::Task<std::optional<ProcessIdentity>> identify(qint64 pid) override;
    // The same, without waiting (reading /proc does not block).
    static std::optional<ProcessIdentity> read(qint64 pid);
};

}  // namespace vorta::linuxdesktop
