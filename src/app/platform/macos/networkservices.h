#pragma once
// The network services that macOS's networksetup knows (Wi-Fi, Ethernet, ...).

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace vorta::macos {

// Services from the output of "networksetup -listallnetworkservices", without the heading line.
// Disabled services are marked with a leading "*": left out, or kept without the mark.
QStringList parseNetworkServices(const QString &listing, bool includeDisabled = false);

QCoro::Task<Result<QStringList>> listNetworkServices(bool includeDisabled = false);

// "networksetup -get…" prints one of these sentences instead of a list when nothing is set.
QStringList parseListOutput(const QString &output);

}  // namespace vorta::macos
