#include "app/screens/ui/assetlocator.h"

#include "app/settings/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSEngine>
#include <QQmlEngine>
#include <mutex>

namespace vorta {

AssetLocator &AssetLocator::instance()
{
    static AssetLocator locator;
    return locator;
}

QUrl AssetLocator::root() const
{
    return QUrl::fromLocalFile(QDir(Paths::assets()).absolutePath() + QLatin1Char('/'));
}

QUrl AssetLocator::url(const QString &path) const
{
    QString relative = path;
    if (relative.startsWith(QLatin1String("assets/")))
        relative.remove(0, 7);
    // Only names inside the asset folder: a path that climbs out of it gives no image at all.
    const QString clean = QDir::cleanPath(relative);
    if (clean.isEmpty() || clean.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(clean))
        return {};
    return QUrl::fromLocalFile(QDir(Paths::assets()).absoluteFilePath(clean));
}

void registerAssetLocator()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType<AssetLocator>("Vorta.App", 1, 0, "Assets", [](QQmlEngine *, QJSEngine *) -> QObject * {
            QJSEngine::setObjectOwnership(&AssetLocator::instance(), QJSEngine::CppOwnership);
            return &AssetLocator::instance();
        });
    });
}

}  // namespace vorta

// Registered with the application object, before any screen is loaded.
static void registerAssetsAtStartup()
{
    vorta::registerAssetLocator();
}
Q_COREAPP_STARTUP_FUNCTION(registerAssetsAtStartup)
