/*
 * Checks the canonical file and then each folder above it with checkOne, stopping at the first
 * entry that another user could have placed or altered.
 */
#include "helper/rootownedpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace vorta::service {

namespace {

// lstat inspects the entry itself. Ownership by root or by our effective user passes, and group or
// other write permission fails unless the entry is a folder with the sticky bit.
Status checkOne(const QString &path, bool isFolder)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Error::general(QStringLiteral("%1 cannot be examined").arg(path));
    const uid_t us = ::geteuid();
    if (info.st_uid != 0 && info.st_uid != us)
        return Error::general(QStringLiteral("%1 does not belong to root").arg(path));
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = isFolder && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (othersMayWrite && !sticky)
        return Error::general(QStringLiteral("%1 may be changed by other users").arg(path));
    return {};
}

}  // namespace

Status checkRootOwnedPath(const QString &path)
{
    // The real file: a link is judged by what it points to, and its own folders with it.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return Error::general(QStringLiteral("%1 does not exist").arg(path));
    if (const Status file = checkOne(real, false); !file)
        return file;
    QString folder = QFileInfo(real).path();
    // Walks upward with QFileInfo::path: for /usr/local/x the folders checked are /usr/local, /usr
    // and /, and the loop returns after / passes.
    for (;;) {
        if (const Status status = checkOne(folder, true); !status)
            return status;
        if (folder == QLatin1String("/"))
            return {};
        folder = QFileInfo(folder).path();
    }
}

}  // namespace vorta::service
