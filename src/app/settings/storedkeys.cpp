/*
 * Looks up stored-key table entries by name with a linear, case-sensitive scan, and builds the
 * preference store.
 */
#include "app/settings/storedkeys.h"

namespace vorta {

const StoredKey *StoredKeys::find(QStringView name)
{
    for (const StoredKey &key : all) {
        if (name.compare(QLatin1String(key.name)) == 0)
            return &key;
    }
    return nullptr;
}

QSettings plainStore()
{
    return QSettings(QStringLiteral("vorta"), QStringLiteral("vorta"));
}

}  // namespace vorta
