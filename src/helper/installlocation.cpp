/*
 * Builds and tears down the installed copy of the service. install creates the three folders with
 * makeFolder and checks that the core sits beside the running service. It then copies the service
 * and the core into bin and each file of the neighbouring dep folder into dep through copyFile,
 * and finally runs checkRootOwnedPath on both executables, stopping at the first failure. remove
 * deletes only those two executables and the files in dep, then tries to remove the folders,
 * innermost first.
 */
#include "helper/installlocation.h"

#include "app/settings/environment.h"
#include "helper/rootownedpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vorta::service {

namespace {

QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder of ours: created with 0755, and taken over when it exists.
Status makeFolder(const QString &path)
{
    // mkpath also succeeds when the folder already exists, so chown and chmod then take over
    // whatever was there, setting our effective user and group and mode 0755.
    if (!QDir().mkpath(path))
        return Error::general(QStringLiteral("cannot create %1").arg(path));
    const QByteArray name = QFile::encodeName(path);
    if (::chown(name.constData(), ::geteuid(), ::getegid()) != 0 || ::chmod(name.constData(), 0755) != 0)
        return Error::general(QStringLiteral("cannot secure %1: %2").arg(path, reason()));
    return {};
}

// Copies beside the target and renames over it, so a running copy is never half-written.
Status copyFile(const QString &source, const QString &target, mode_t mode)
{
    // When both names resolve to the same file, as in a reinstall run from the installed folder
    // itself, nothing is copied.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return {};
    const QString temporary = target + QStringLiteral(".new");
    // A leftover .new from an earlier failed run is removed first, since QFile::copy does not
    // overwrite an existing target.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary))
        return Error::general(QStringLiteral("cannot copy %1 to %2").arg(source, target));
    const QByteArray name = QFile::encodeName(temporary);
    // Owner and mode are set on the temporary before the rename, so the target name only ever
    // shows a file with its final owner and mode; the rename replaces the target in one step.
    if (::chown(name.constData(), ::geteuid(), ::getegid()) != 0 || ::chmod(name.constData(), mode) != 0 ||
        ::rename(name.constData(), QFile::encodeName(target).constData()) != 0) {
        const Error error = Error::general(QStringLiteral("cannot install %1: %2").arg(target, reason()));
        QFile::remove(temporary);
        return error;
    }
    return {};
}

}  // namespace

QString InstallLocation::defaultFolder()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/Library/PrivilegedHelperTools/vorta");
#else
    return QStringLiteral("/usr/local/libexec/vorta");
#endif
}

QString InstallLocation::serviceExecutable() const
{
    return m_folder + QStringLiteral("/bin/") + Environment::serviceExecutableName();
}

Status InstallLocation::install(const QString &runningServiceFolder) const
{
    const QString bin = m_folder + QStringLiteral("/bin");
    const QString dep = m_folder + QStringLiteral("/dep");
    for (const QString &folder : {m_folder, bin, dep}) {
        if (const Status made = makeFolder(folder); !made)
            return made;
    }
    const QString core = Environment::coreExecutableName();
    const QString sourceCore = QDir(runningServiceFolder).filePath(core);
    if (!QFileInfo(sourceCore).isExecutable())
        return Error::general(QStringLiteral("the core %1 is missing beside the service").arg(sourceCore));
    for (const QString &name : {Environment::serviceExecutableName(), core}) {
        if (const Status copied = copyFile(QDir(runningServiceFolder).filePath(name), bin + QLatin1Char('/') + name, 0755); !copied)
            return copied;
    }
    // Geo data come from the dep folder next to the folder the service runs from, the same layout
    // the install produces. A missing folder yields no files and copies nothing.
    const QDir geo(QDir(runningServiceFolder).filePath(QStringLiteral("../dep")));
    for (const QFileInfo &file : geo.entryInfoList(QDir::Files)) {
        if (const Status copied = copyFile(file.absoluteFilePath(), dep + QLatin1Char('/') + file.fileName(), 0644); !copied)
            return copied;
    }
    // This check also covers every folder above the copies, so an install folder whose parents
    // others may write to fails here even though each copy succeeded.
    for (const QString &name : {Environment::serviceExecutableName(), core}) {
        if (const Status safe = checkRootOwnedPath(bin + QLatin1Char('/') + name); !safe)
            return Error::general(QStringLiteral("the installed files are not safe: ") + safe.error().message);
    }
    return {};
}

Status InstallLocation::remove() const
{
    if (!QFileInfo::exists(m_folder))
        return {};
    // Only what install puts there; a folder that holds anything else is left with it.
    const QDir bin(m_folder + QStringLiteral("/bin"));
    for (const QString &name : {Environment::serviceExecutableName(), Environment::coreExecutableName()})
        QFile::remove(bin.filePath(name));
    QDir dep(m_folder + QStringLiteral("/dep"));
    for (const QFileInfo &file : dep.entryInfoList(QDir::Files))
        QFile::remove(file.absoluteFilePath());
    // rmdir removes only empty folders, so dep, then bin, then the install folder go only when
    // nothing else is left in them; their failures are ignored.
    for (const QString &folder : {dep.path(), bin.path(), m_folder})
        QDir().rmdir(folder);
    // Success is judged only by whether the service executable is gone, not by whether the folders
    // were removed.
    if (QFileInfo::exists(bin.filePath(Environment::serviceExecutableName())))
        return Error::general(QStringLiteral("cannot remove %1").arg(m_folder));
    return {};
}

}  // namespace vorta::service
