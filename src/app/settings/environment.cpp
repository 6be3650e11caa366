#include "app/settings/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef VORTA_API_DEFAULT_URL
#define VORTA_API_DEFAULT_URL "https://api.vorta.example"
#endif
#ifndef VORTA_API_FALLBACK_URLS
#define VORTA_API_FALLBACK_URLS ""
#endif
#ifndef VORTA_BUILD_ASSETS_DIR
#define VORTA_BUILD_ASSETS_DIR ""
#endif

namespace vorta {

namespace {
// Empty without an application object (a fuzzer, say): the build tree's assets are used then.
QString executableDir()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return QString();
}
}  // namespace

QString Environment::assetsDir()
{
    const QString fromEnv = qEnvironmentVariable("VORTA_ASSETS_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    const QString exeDir = executableDir();
#ifdef Q_OS_MACOS
    // <bundle>/Contents/MacOS/tarnlet -> <bundle>/Contents/Frameworks/App.framework/Resources/vorta_assets/assets
    return QDir::cleanPath(exeDir + QStringLiteral("/../../Frameworks/App.framework/Resources/vorta_assets/assets"));
#else
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../share/vorta/assets"));
    if (QFileInfo(installed).isDir())
        return installed;
    return QDir::cleanPath(QStringLiteral(VORTA_BUILD_ASSETS_DIR));
#endif
}

QString Environment::coreExecutableName()
{
    return QStringLiteral("core-") + osName();
}

QString Environment::serviceExecutableName()
{
    return QStringLiteral("service-") + osName();
}

QString Environment::osName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("darwin");
#else
    return QStringLiteral("linux");
#endif
}

QString Environment::apiDefaultUrl()
{
    const QString fromEnv = qEnvironmentVariable("VORTA_API_BASE_URL");
    return fromEnv.isEmpty() ? QStringLiteral(VORTA_API_DEFAULT_URL) : fromEnv;
}

QStringList Environment::apiFallbackUrls()
{
    // VORTA_API_FALLBACK_URLS (separated by blanks or "|") replaces the built-in list. When only the
    // default endpoint is replaced (development, tests, the demo), failover stays on that endpoint
    // so that nothing is ever sent to the built-in production hosts.
    const QString fromEnv = qEnvironmentVariable("VORTA_API_FALLBACK_URLS");
    if (!fromEnv.trimmed().isEmpty())
        return fromEnv.split(QRegularExpression(QStringLiteral("[|\\s]+")), Qt::SkipEmptyParts);
    const QString base = qEnvironmentVariable("VORTA_API_BASE_URL");
    if (!base.isEmpty())
        return QStringList(4, base);
    return QStringLiteral(VORTA_API_FALLBACK_URLS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

}  // namespace vorta
