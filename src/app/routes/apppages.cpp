#include "app/routes/apppages.h"

namespace vorta {

// Each screen's binding is RouteBinding::lazy<ItsController>() once that controller exists.
QList<AppPage> AppPages::routes()
{
    return {
        {Routes::home, QStringLiteral("modules/home/views/HomeView.qml"), RouteBinding()},
        {Routes::welcome, QStringLiteral("modules/welcome/views/WelcomeView.qml"), RouteBinding()},
        {Routes::login, QStringLiteral("modules/login/views/LoginView.qml"), RouteBinding()},
        {Routes::node, QStringLiteral("modules/node/views/NodeView.qml"), RouteBinding()},
        {Routes::connect, QStringLiteral("modules/connect/views/ConnectView.qml"), RouteBinding()},
    };
}

}  // namespace vorta
