#pragma once
// Killing by name on macOS: a ps | grep | awk | xargs kill -9 pipeline in bash. The name becomes
// part of the shell text, so only plain executable names are accepted.

#include "app/platform/processkiller.h"

namespace vorta::macos {

class PsProcessKiller final : public ProcessKiller {
public:
    // Names made of letters, digits, ".", "_" and "-" only.
    static bool isAcceptedName(const QString &name);
    static QString pipeline(const QString &name);

    QCoro::Task<void> killProcess(QString name) override;
};

}  // namespace vorta::macos
