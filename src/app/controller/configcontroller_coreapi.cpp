#include "app/controller/configcontroller.h"

// The run-time values read back from the core configuration file in use.

namespace vorta {

}  // namespace vorta
