#pragma once
// Killing leftover processes on Linux and macOS: "pkill" with an argument vector (no shell), the
// exact executable name and only this user's processes. Both systems' pkill take the same
// options; they differ in how many characters of a name the kernel keeps for "-x" to compare.

#include "app/platform/processkiller.h"

#include <QStringList>

namespace vorta {

class PkillProcessKiller final : public ProcessKiller {
public:
    // `nameLimit`: the length of the process name the kernel keeps (15 on Linux, 16 on macOS).
    explicit PkillProcessKiller(int nameLimit) : m_nameLimit(nameLimit) {}

    QCoro::Task<void> killProcess(QString name) override;
    // The arguments for one name; empty for a name that is not a plain executable name.
    QStringList arguments(const QString &name) const;

private:
    int m_nameLimit;
};

}  // namespace vorta
