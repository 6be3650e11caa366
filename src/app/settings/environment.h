#pragma once
// The one place where the client learns where things are: home, assets, account endpoints.
// The demo, the tests and a real installation differ only in what this reads (environment
// variables and build settings), never in code paths.

#include <QString>
#include <QStringList>

namespace vorta {

struct Environment {
    // The asset folder: VORTA_ASSETS_DIR, else the macOS bundle's Resources/flutter_assets-like tree,
    // else <prefix>/share/vorta/assets beside an installed tarnlet, else the build tree's assets.
    static QString assetsDir();
    // Executable names inside the asset folder's "bin".
    static QString coreExecutableName();     // "core-darwin" / "core-linux"
    static QString serviceExecutableName();  // "service-darwin" / "service-linux"
    // Operating-system word used in process names and the platform text.
    static QString osName();                 // "darwin" / "linux"
    // Account service endpoints: VORTA_API_BASE_URL replaces the built-in default and
    // VORTA_API_FALLBACK_URLS the four fallbacks (see apiFallbackUrls).
    static QString apiDefaultUrl();
    static QStringList apiFallbackUrls();
};

}  // namespace vorta
