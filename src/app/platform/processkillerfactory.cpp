// The one place that picks how leftover processes are killed on this platform.
#include "app/platform/pkillprocesskiller.h"

namespace vorta {

std::unique_ptr<ProcessKiller> ProcessKiller::create()
{
#ifdef Q_OS_MACOS
    return std::make_unique<PkillProcessKiller>(16);  // MAXCOMLEN
#else
    return std::make_unique<PkillProcessKiller>(15);  // TASK_COMM_LEN - 1
#endif
}

}  // namespace vorta
