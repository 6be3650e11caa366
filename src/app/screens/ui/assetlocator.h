#pragma once
// Where the screens find their images. Screens name images as the asset tree does
// ("assets/images/main/main.png"); QML reads them through `Assets.url(path)`, a file URL inside the
// asset folder, so no view hard-codes where the client is installed.

#include <QObject>
#include <QString>
#include <QUrl>

namespace vorta {

class AssetLocator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl root READ root CONSTANT)
public:
    static AssetLocator &instance();

    // The asset folder as a file URL, ending in a slash.
    QUrl root() const;
    // A path of the asset tree ("assets/images/…", or "images/…") as a file URL.
    Q_INVOKABLE QUrl url(const QString &path) const;

private:
    AssetLocator() = default;
};

// Makes `Assets` available to QML under `import Vorta.App` (safe to call more than once).
void registerAssetLocator();

}  // namespace vorta
