#include "app/ui/appentry.h"

#include "app/utils/logger.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>

namespace vorta {

namespace {
QQmlApplicationEngine *g_engine = nullptr;
}

QCoro::Task<Status> main()
{
    // The start-up sequence; the root view is loaded last.
    g_engine = new QQmlApplicationEngine(qApp);
    g_engine->load(QUrl(QStringLiteral("qrc:/Vorta/myapp/MyApp.qml")));
    if (g_engine->rootObjects().isEmpty())
        co_return Error::general(QStringLiteral("the root view could not be loaded"));
    co_return Status{};
}

}  // namespace vorta
