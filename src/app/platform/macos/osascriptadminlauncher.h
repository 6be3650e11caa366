#pragma once
// Administrator rights on macOS: "osascript" runs "do shell script … with administrator
// privileges", which shows the system's password prompt.

#include "app/platform/adminlauncher.h"

namespace vorta::macos {

class OsascriptAdminLauncher final : public AdminLauncher {
public:
    QCoro::Task<ProcessResult> runAsAdmin(QString executable, QStringList arguments) override;
};

}  // namespace vorta::macos
