#include "app/base/result.h"
#include "app/connection/controllers.h"
#include "app/engine/corehost.h"
