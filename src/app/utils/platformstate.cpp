/*
 * Builds the platform tag: the OS text, then a hyphen, then the current architecture.
 */
#include "app/utils/platformstate.h"

#include "app/common/environment.h"
#include "app/utils/architecture.h"

namespace vorta {

QString platformState()
{
    return Environment::platformOsText() + QLatin1Char('-') + Architecture::current();
}

}  // namespace vorta
