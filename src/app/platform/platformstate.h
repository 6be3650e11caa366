#pragma once
// The platform text shown by the client: the operating system and the architecture.

#include <QString>

namespace vorta {

// "macos-amd64"/"macos-arm64" on macOS, "linux-amd64"/"linux-arm64" on Linux. The architecture is
// the one read at start-up (Architecture::detect).
QString platformState();

}  // namespace vorta
