#pragma once
// Opening a web address from a screen in the user's default browser.

#include <QString>

namespace vorta::browser {

// False when there is no browser facility or the address was refused (an empty or non-web one).
bool open(const QString &address);

}  // namespace vorta::browser
