#include "app/desktop/ui/myapp.h"

#include "app/base/dependencyregistry.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/i18n/i18ntranslator.h"
#include "app/platform/platformservices.h"
#include "app/platform/windowservice.h"
#include "app/screens/router.h"
#include "app/desktop/ui/myappstate.h"
#include "app/desktop/ui/qmldialogpresenter.h"
#include "app/desktop/ui/qmltypes.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <exception>

namespace vorta {

namespace {
QQmlApplicationEngine *g_engine = nullptr;

// Lets the event loop take in what has arrived meanwhile before the next long step.
QCoro::Task<> eventLoopTurn()
{
    return QCoro::sleepFor(std::chrono::milliseconds(0));
}
}

QQmlApplicationEngine *MyApp::engine()
{
    return g_engine;
}

QCoro::Task<Status> MyApp::run()
{
    try {
        registerQmlTypes();
        QCoreApplication::installTranslator(new I18nTranslator(qApp));
        // Between the long steps the event loop gets a turn: answers already under way (the
        // keyring's, the account service's) are taken in then instead of after the first screen.
        co_await eventLoopTurn();

        g_engine = new QQmlApplicationEngine(qApp);
        g_engine->addImportPath(QStringLiteral("qrc:/"));
        g_engine->load(QUrl(QStringLiteral("qrc:/Vorta/desktop/qml/MyApp.qml")));
        auto *window = g_engine->rootObjects().isEmpty() ? nullptr
                                                         : qobject_cast<QQuickWindow *>(g_engine->rootObjects().constFirst());
        if (!window)
            co_return Error::general(QStringLiteral("the root view could not be loaded"));
        if (WindowService *service = PlatformServices::window())
            service->attachWindow(window);

        auto &registry = DependencyRegistry::instance();
        registry.find<DialogController>()->setPresenter(std::make_shared<QmlDialogPresenter>(g_engine, window));
        // Qt's window going away does not end the process; the exit sequence's end does.
        QObject::connect(registry.find<GlobalController>(), &GlobalController::exitFinished, qApp,
                         [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

        MyAppState &state = MyAppState::instance();
        state.setEngine(g_engine);
        co_await eventLoopTurn();
        state.initState();
        co_await eventLoopTurn();
        Router::instance().start();
        state.build();
        co_return Status{};
    } catch (const std::exception &error) {
        co_return Error::general(QString::fromUtf8(error.what()));
    }
}

void MyApp::shutdown()
{
    MyAppState::instance().dispose();
    delete g_engine;
    g_engine = nullptr;
    DependencyRegistry::instance().clear();
    PlatformServices::reset();
}

}  // namespace vorta
