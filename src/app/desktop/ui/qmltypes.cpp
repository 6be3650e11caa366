/*
 * Registers the router, text table, app state and the MovieView item under the QML module
 * Vorta.App. Each singleton is returned from its instance() and marked C++-owned, so the JS engine
 * never deletes it. The router also gets a hook that marks each controller it exposes the same
 * way.
 */
#include "app/desktop/ui/qmltypes.h"

#include "app/i18n/i18nlookup.h"
#include "app/screens/router.h"
#include "app/desktop/ui/movieview.h"
#include "app/desktop/ui/myappstate.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <mutex>

namespace vorta {

namespace {
// These objects live for the whole run; QML must never take them over.
template <typename T>
QObject *cppOwned(T &object)
{
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    return &object;
}
}  // namespace

void registerQmlTypes()
{
    static std::once_flag once;
    // call_once lets only the first call register, however many calls come and from whatever
    // thread.
    std::call_once(once, [] {
        const char *uri = "Vorta.App";
        qmlRegisterSingletonType<Router>(uri, 1, 0, "Router",
                                         [](QQmlEngine *, QJSEngine *) { return cppOwned(Router::instance()); });
        qmlRegisterSingletonType<I18nLookup>(uri, 1, 0, "I18n",
                                             [](QQmlEngine *, QJSEngine *) { return cppOwned(I18nLookup::instance()); });
        qmlRegisterSingletonType<MyAppState>(uri, 1, 0, "App",
                                             [](QQmlEngine *, QJSEngine *) { return cppOwned(MyAppState::instance()); });
        qmlRegisterType<MovieView>(uri, 1, 0, "MovieView");
        // Screen controllers belong to the dependency registry.
        Router::instance().setExposeHook(
            [](QObject *controller) { QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership); });
    });
}

}  // namespace vorta
