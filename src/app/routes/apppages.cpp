/*
 * Builds the route table. Each route name is paired with its QML screen under "modules/.../views"
 * and with the binding that supplies its controller. The entries are listed in the order home,
 * welcome, login, node, connect.
 */
#include "app/routes/apppages.h"

#include "app/modules/connect/bindings/connectbinding.h"
#include "app/modules/home/bindings/homebinding.h"
#include "app/modules/login/bindings/loginbinding.h"
#include "app/modules/node/bindings/nodebinding.h"
#include "app/modules/welcome/bindings/welcomebinding.h"

namespace vorta {

QList<AppPage> AppPages::routes()
{
    // Each call builds a new list and calls every binding() again.
    return {
        {Routes::home, QStringLiteral("modules/home/views/HomeView.qml"), HomeBinding::binding()},
        {Routes::welcome, QStringLiteral("modules/welcome/views/WelcomeView.qml"), WelcomeBinding::binding()},
        {Routes::login, QStringLiteral("modules/login/views/LoginView.qml"), LoginBinding::binding()},
        {Routes::node, QStringLiteral("modules/node/views/NodeView.qml"), NodeBinding::binding()},
        {Routes::connect, QStringLiteral("modules/connect/views/ConnectView.qml"), ConnectBinding::binding()},
    };
}

}  // namespace vorta
