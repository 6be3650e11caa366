#pragma once
// Whether a file that root is about to execute can only have been put there by root: the file
// and every folder above it belong to root (or to the user the service runs as, when that is not
// root) and nobody else may write to them. A folder that everyone may write to but with the
// sticky bit (/tmp) counts as safe when root owns it: others cannot rename or replace what root
// created there.

#include "app/base/result.h"

#include <QString>

namespace vorta::service {

Status checkRootOwnedPath(const QString &path);

}  // namespace vorta::service
