#include "app/engine/corehost.h"
#include "app/base/result.h"
