// The one place that picks how free heap memory goes back to the system on this platform.
#include "app/platform/freememory.h"

#include <QtGlobal>

#if defined(Q_OS_MACOS)
#include <malloc/malloc.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorta {

void returnFreeMemory()
{
#if defined(Q_OS_MACOS)
    malloc_zone_pressure_relief(nullptr, 0);
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vorta
