#pragma once
// Platform facts the core's process name is built from. init() runs once at start-up, before
// the controllers are created; the architecture itself is read by Architecture::detect.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vorta {

class ClashName {
public:
    enum class OS { macos, linuxOs };  // "linux" may be a predefined macro

    // Reads the machine architecture; fails with "Unsupported Architecture".
    static QCoro::Task<Status> init();

    static OS os();
    // "amd64" or "arm64"; empty before init().
    static QString arch();
    // The process name the core's kill by name looks for, e.g. "vorta-linux-amd64".
    static QString name();
};

}  // namespace vorta
