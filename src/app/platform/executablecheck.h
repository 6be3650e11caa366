#pragma once
// A check asked before every program that CommandRunner starts, with its resolved path: the
// reason it must not be run, or an empty text. The privileged service runs only what root alone
// could have put in place; the client sets none.

#include <QString>
#include <functional>

namespace vorta {

using ExecutableCheck = std::function<QString(const QString &path)>;
void setExecutableCheck(ExecutableCheck check);

}  // namespace vorta
