/*
 * The service counts as installed exactly when its definition file exists.
 */
#include "app/platform/serviceregistration.h"

#include <QFileInfo>

namespace vorta {

bool ServiceRegistration::isInstalled() const
{
    return QFileInfo::exists(definitionFile());
}

}  // namespace vorta
