/*
 * Builds the client's file locations on demand. The config and state folders come from the home
 * directory, with state honouring an absolute XDG_STATE_HOME. Asset folders come from
 * Environment::assetsDir, and each named file joins a folder with a fixed name. Nothing is cached,
 * so a changed environment variable shows up on the next call.
 */
#include "app/settings/paths.h"

#include "app/settings/environment.h"

#include <QDir>

namespace vorta {

namespace {
// cleanPath collapses doubled slashes and "..", so "/home/a/" + "/" + ".config/vorta" becomes
// "/home/a/.config/vorta".
QString join(const QString &dir, const QString &name)
{
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}
}  // namespace

QString Paths::config()
{
    return join(QDir::homePath(), QStringLiteral(".config/vorta"));
}
QString Paths::state()
{
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored: "state" falls back to ~/.local/state/vorta on Linux.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return join(xdg, QStringLiteral("vorta"));
#ifdef Q_OS_MACOS
    return join(QDir::homePath(), QStringLiteral("Library/Application Support/vorta"));
#else
    return join(QDir::homePath(), QStringLiteral(".local/state/vorta"));
#endif
}
QString Paths::assets()
{
    return Environment::assetsDir();
}
QString Paths::assetsBin()
{
    return join(assets(), QStringLiteral("bin"));
}
QString Paths::assetsDep()
{
    return join(assets(), QStringLiteral("dep"));
}

QString Files::assetsVorta()
{
    // The core executable is <assets>/bin/core-<os>, for example <assets>/bin/core-linux.
    return join(Paths::assetsBin(), Environment::coreExecutableName());
}
QString Files::assetsClashService()
{
    return join(Paths::assetsBin(), Environment::serviceExecutableName());
}
QString Files::assetsCountryMmdb()
{
    return join(Paths::assetsDep(), QStringLiteral("Country.mmdb"));
}
QString Files::assetsGeoIP()
{
    return join(Paths::assetsDep(), QStringLiteral("geoip.dat"));
}
QString Files::assetsGeosite()
{
    return join(Paths::assetsDep(), QStringLiteral("geosite.dat"));
}
QString Files::configCountryMmdb()
{
    return join(Paths::config(), QStringLiteral("Country.mmdb"));
}
QString Files::configGeoIP()
{
    return join(Paths::config(), QStringLiteral("geoip.dat"));
}
QString Files::configGeosite()
{
    return join(Paths::config(), QStringLiteral("geosite.dat"));
}
QString Files::configConfig()
{
    return join(Paths::config(), QStringLiteral(".config.json"));
}
QString Files::versionConfig()
{
    return join(Paths::config(), QStringLiteral(".version.json"));
}
QString Files::makeInitProxyConfig()
{
    return join(Paths::config(), QStringLiteral("init_proxy.yaml"));
}
QString Files::makeProxyConfig()
{
    return join(Paths::config(), QStringLiteral("proxy.yaml"));
}

}  // namespace vorta
