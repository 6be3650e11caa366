#pragma once
// Port arithmetic for the core configuration.

namespace vorta {

// The port after `port`. It does not probe whether that port is free.
int findAvailablePort(int port);

}  // namespace vorta
