#include "app/platform/platformstate.h"

#include "app/settings/environment.h"
#include "app/platform/architecture.h"

namespace vorta {

QString platformState()
{
    return Environment::platformOsText() + QLatin1Char('-') + Architecture::current();
}

}  // namespace vorta
