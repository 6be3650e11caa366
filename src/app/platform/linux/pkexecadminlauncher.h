#pragma once
// Administrator rights on Linux: polkit's "pkexec" with the program and its arguments as a vector.

#include "app/platform/adminlauncher.h"

namespace vorta::linuxdesktop {

class PkexecAdminLauncher final : public AdminLauncher {
public:
    QCoro::Task<ProcessResult> runAsAdmin(QString executable, QStringList arguments) override;
};

}  // namespace vorta::linuxdesktop
