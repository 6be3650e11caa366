#include "helper/corelaunch.h"

#include <QDir>
#include <QFileInfo>

namespace vorta::service {

namespace {

bool hasParentStep(const QString &path)
{
    return path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool isInside(const QString &file, const QString &directory)
{
    return file.startsWith(directory == QLatin1String("/") ? directory : directory + QLatin1Char('/'));
}

}  // namespace

Result<CoreLaunch> checkCoreLaunch(const QString &requestedProgram, const QStringList &arguments,
                                   const QString &serviceDirectory, const QString &coreName)
{
    const QFileInfo ownCore(QDir(serviceDirectory).filePath(coreName));
    const QString ownCorePath = ownCore.canonicalFilePath();
    if (ownCorePath.isEmpty() || !ownCore.isExecutable())
        return Error::general(QStringLiteral("the core executable %1 is missing beside the service").arg(coreName));
    const QFileInfo requested(requestedProgram);
    if (requestedProgram.isEmpty() || !requested.isAbsolute() || requested.canonicalFilePath() != ownCorePath)
        return Error::general(QStringLiteral("only the core beside the service can be started"));

    if (arguments.size() != 4 || arguments[0] != QLatin1String("-d") || arguments[2] != QLatin1String("-f"))
        return Error::general(QStringLiteral("the core takes exactly -d <directory> -f <file>"));
    const QString &directory = arguments[1];
    const QString &file = arguments[3];
    if (!QDir::isAbsolutePath(directory) || !QDir::isAbsolutePath(file) || hasParentStep(directory) ||
        hasParentStep(file))
        return Error::general(QStringLiteral("the configuration paths must be absolute, without \"..\""));
    const QString realDirectory = QFileInfo(directory).canonicalFilePath();
    if (realDirectory.isEmpty() || !QFileInfo(realDirectory).isDir())
        return Error::general(QStringLiteral("the configuration directory does not exist: ") + directory);
    const QString realFile = QFileInfo(file).canonicalFilePath();
    if (!isInside(QDir::cleanPath(file), QDir::cleanPath(directory)) || realFile.isEmpty() ||
        !isInside(realFile, realDirectory) || !QFileInfo(realFile).isFile())
        return Error::general(QStringLiteral("the configuration file must be a file inside the configuration directory"));

    return CoreLaunch{ownCorePath, arguments, realDirectory};
}

}  // namespace vorta::service
