#pragma once
// The root view: the QML engine with MyApp.qml, its window handed to the window service, the
// dialog presenter, and the first route.

#include "app/base/result.h"

#include <QCoro/QCoroTask>

class QQmlApplicationEngine;

namespace vorta {

class MyApp {
public:
    // Loads the root view and runs its state's initialisation. Needs the long-lived objects registered.
    static QCoro::Task<Status> run();
    // Releases the view, the controllers and the platform services, before the application object goes.
    static void shutdown();

    static QQmlApplicationEngine *engine();
};

}  // namespace vorta
