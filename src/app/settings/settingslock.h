#pragma once

namespace vorta {

// QSettings guards its file with "<file>.lock". A lock file that a process left empty (it died
// between creating the file and writing its id into it) names no owner that could be checked,
// so Qt waits 30 seconds before taking it over, at every start until then. Such a file is
// removed here, before anything writes a setting; a lock with an owner is left to Qt.
void clearStaleSettingsLock();

}  // namespace vorta
