/*
 * Hands out one function-local static instance, created on first call.
 */
#include "app/base/loghelper.h"

namespace vorta {

LogHelper &LogHelper::instance()
{
    static LogHelper helper;
    return helper;
}

}  // namespace vorta
