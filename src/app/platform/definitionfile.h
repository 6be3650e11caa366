#pragma once
// Writing a service definition file: whole, atomically, readable by all and writable by its owner.

#include "app/base/result.h"

#include <QByteArray>
#include <QString>

namespace vorta {

Status writeDefinitionFile(const QString &path, const QByteArray &content);

}  // namespace vorta
