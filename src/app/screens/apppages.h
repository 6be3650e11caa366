#pragma once
// The route table: each route's name, its screen (a QML file, relative to the QML module's root)
// and the binding that brings its controller.

#include "app/screens/routebinding.h"

#include <QList>
#include <QString>

namespace vorta {

struct AppPage {
    QString name;
    QString view;
    RouteBinding binding;
};

namespace Routes {
inline const QString home = QStringLiteral("/home");
inline const QString welcome = QStringLiteral("/welcome");
inline const QString login = QStringLiteral("/login");
inline const QString node = QStringLiteral("/node");
inline const QString connect = QStringLiteral("/connect");
}  // namespace Routes

class AppPages {
public:
    // The route shown first.
    static QString initial() { return Routes::welcome; }
    // "/home", "/welcome", "/login", "/node", "/connect", in this order.
    static QList<AppPage> routes();
};

}  // namespace vorta
