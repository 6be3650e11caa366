/*
 * Builds the route table. Each route name is paired with its QML screen, relative to the QML
 * module root, and with the binding that supplies its controller. The list order is the order the
 * header promises for routes().
 */
#include "app/screens/apppages.h"

#include "app/screens/connect/connectbinding.h"
#include "app/screens/home/homebinding.h"
#include "app/screens/login/loginbinding.h"
#include "app/screens/node/nodebinding.h"
#include "app/screens/welcome/welcomebinding.h"

namespace vorta {

QList<AppPage> AppPages::routes()
{
    // Each call builds a new list and calls every binding() again.
    return {
        {Routes::home, QStringLiteral("screens/home/HomeView.qml"), HomeBinding::binding()},
        {Routes::welcome, QStringLiteral("screens/welcome/WelcomeView.qml"), WelcomeBinding::binding()},
        {Routes::login, QStringLiteral("screens/login/LoginView.qml"), LoginBinding::binding()},
        {Routes::node, QStringLiteral("screens/node/NodeView.qml"), NodeBinding::binding()},
        {Routes::connect, QStringLiteral("screens/connect/ConnectView.qml"), ConnectBinding::binding()},
    };
}

}  // namespace vorta
