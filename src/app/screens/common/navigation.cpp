/*
 * Defers every route change to a later event-loop turn through a queued call on the router. The
 * change is applied only if the router still shows the route it was requested from.
 */
#include "app/screens/common/navigation.h"

#include "app/screens/router.h"

namespace vorta::navigation {

namespace {
template <typename Change>
void later(const QString &from, Change change)
{
    // The queued call runs only after the current call stack has returned, so the controller
    // asking for the change is no longer executing.
    QMetaObject::invokeMethod(
        &Router::instance(),
        [from, change = std::move(change)] {
            Router &router = Router::instance();
            // E.g. two clicks on "/home" queue two pushes. Once the first has run, current() is
            // the new route, so the second push is dropped.
            if (router.current() == from)
                change(router);
        },
        Qt::QueuedConnection);
}
}  // namespace

void replaceLater(const QString &from, const QString &route)
{
    later(from, [route](Router &router) { router.replace(route); });
}

void pushLater(const QString &from, const QString &route)
{
    later(from, [route](Router &router) { router.push(route); });
}

void backLater(const QString &from)
{
    later(from, [](Router &router) { router.back(); });
}

}  // namespace vorta::navigation
