#include "app/engine/portutils.h"

namespace vorta {

int findAvailablePort(int port)
{
    // Past the last port the count starts again above the privileged range.
    return port >= 65535 ? 1024 : port + 1;
}

}  // namespace vorta
