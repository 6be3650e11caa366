/*
 * Checks what a caller asks the service to start, and locates the core that will actually run.
 * checkStartRequest compares only the requested program's file name with the core's name, and
 * reduces the arguments to a configuration folder and a file name inside it. ownCore resolves the
 * executable beside the service and refuses it unless checkRootOwnedPath accepts the resolved
 * path.
 */
#include "helper/corelaunch.h"

#include "helper/rootownedpath.h"

#include <QDir>
#include <QFileInfo>

namespace vorta::service {

namespace {

bool hasParentStep(const QString &path)
{
    // Looks for a whole ".." path component: "/a/../b" has one, but "/a/..b" does not.
    return path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

}  // namespace

Result<StartRequest> checkStartRequest(const QString &requestedProgram, const QStringList &arguments,
                                       const QString &coreName)
{
    // The requested path's folder is not used. Only its file name must equal coreName, so
    // "/tmp/x/core-linux" passes the name test.
    if (requestedProgram.isEmpty() || !QDir::isAbsolutePath(requestedProgram) ||
        QFileInfo(requestedProgram).fileName() != coreName)
        return Error::general(QStringLiteral("only the core installed with the service (%1) can be started").arg(coreName));

    // Exactly four arguments are accepted, in the order -d, directory, -f, file; a different order
    // or an extra flag is refused.
    if (arguments.size() != 4 || arguments[0] != QLatin1String("-d") || arguments[2] != QLatin1String("-f"))
        return Error::general(QStringLiteral("the core takes exactly -d <directory> -f <file>"));
    const QString &directory = arguments[1];
    const QString &file = arguments[3];
    if (!QDir::isAbsolutePath(directory) || !QDir::isAbsolutePath(file) || hasParentStep(directory) ||
        hasParentStep(file))
        return Error::general(QStringLiteral("the configuration paths must be absolute, without \"..\""));
    const QFileInfo fileInfo(QDir::cleanPath(file));
    // After cleaning, the file's folder must equal the cleaned directory. "-d /etc/vorta/ -f
    // /etc/vorta/c.yaml" gives "/etc/vorta" and "c.yaml", while "/etc/vorta/sub/c.yaml" is
    // refused.
    if (fileInfo.path() != QDir::cleanPath(directory) || fileInfo.fileName().isEmpty())
        return Error::general(QStringLiteral("the configuration file must lie directly in the configuration directory"));
    return StartRequest{QDir::cleanPath(directory), fileInfo.fileName()};
}

Result<QString> ownCore(const QString &serviceDirectory, const QString &coreName)
{
    const QFileInfo core(QDir(serviceDirectory).filePath(coreName));
    // canonicalFilePath follows symbolic links and is empty when the file does not exist, so the
    // checks below run on the real target.
    const QString path = core.canonicalFilePath();
    if (path.isEmpty() || !core.isExecutable())
        return Error::general(QStringLiteral("the core executable %1 is missing beside the service").arg(coreName));
    if (const Status safe = checkRootOwnedPath(path); !safe)
        return Error::general(QStringLiteral("the core is not safe to run as root: ") + safe.error().message);
    return path;
}

}  // namespace vorta::service
