/*
 * Writes a file through a temporary that replaces the target only on commit, so readers see either
 * the old content or the new, never a part of it.
 */
#include "app/platform/definitionfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vorta {

Status writeDefinitionFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Error::general(QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error::general(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // Mode 0644, set before any content is written; commit reports a failed write.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    file.write(content);
    if (!file.commit())
        return Error::general(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

}  // namespace vorta
