#pragma once
// Killing by name on Linux: "pkill -KILL -f <name>", an argument vector with no shell.

#include "app/platform/processkiller.h"

namespace vorta::linuxdesktop {

class PkillProcessKiller final : public ProcessKiller {
public:
    QCoro::Task<void> killProcess(QString name) override;
};

}  // namespace vorta::linuxdesktop
