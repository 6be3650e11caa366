#include "app/settings/settingslock.h"

#include "app/base/logger.h"
#include "app/settings/storedkeys.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace vorta {

namespace {
// A lock being created right now is written within microseconds; older and still empty is dead.
constexpr qint64 kEmptyLockAgeSeconds = 5;
}  // namespace

void clearStaleSettingsLock()
{
    const QString lockPath = plainStore().fileName() + QStringLiteral(".lock");
    const QFileInfo lock(lockPath);
    if (!lock.exists() || lock.size() != 0)
        return;
    if (lock.lastModified().secsTo(QDateTime::currentDateTime()) < kEmptyLockAgeSeconds)
        return;
    if (QFile::remove(lockPath))
        log().debug(QStringLiteral("settings: removed an abandoned lock "), lockPath);
}

}  // namespace vorta
