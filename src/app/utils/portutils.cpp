/*
 * Returns the port number that follows the given one, so findAvailablePort(7890) gives 7891.
 */
#include "app/utils/portutils.h"

namespace vorta {

int findAvailablePort(int port)
{
    return port + 1;
}

}  // namespace vorta
