/*
 * Holds the root view's process-wide state. initState() fills the controllers and starts the
 * global controller's init without waiting. build() shows the window once the window service is
 * ready. rebuild() bumps the generation, retranslates and builds again. Rebuilds are driven by a
 * windowVisible property that is looked up by name at run time, and dispose() breaks that
 * connection.
 */
#include "app/desktop/ui/myappstate.h"

#include "app/base/loghelper.h"
#include "app/connection/controllers.h"
#include "app/connection/globalcontroller.h"
#include "app/desktop/windowcontroller.h"
#include "app/platform/platformservices.h"
#include "app/platform/windowservice.h"
#include "app/base/detached.h"

#include <QMetaProperty>
#include <QQmlEngine>
#include <QTimer>

namespace vorta {

MyAppState &MyAppState::instance()
{
    static MyAppState state;
    return state;
}

void MyAppState::initState()
{
    controllers().init();
    startDetached(controllers().global().init(), QStringLiteral("GlobalController.init"));
    listenShow(&controllers().window());
}

void MyAppState::build()
{
    // initWindow: show and focus once the window can be shown; not waited for.
    WindowService *window = PlatformServices::window();
    if (!window)
        return;
    // The service is looked up again inside the callback because the callback may run later than
    // this call.
    window->whenReadyToShow([] {
        if (WindowService *service = PlatformServices::window()) {
            service->show();
            service->focus();
        }
    });
}

void MyAppState::rebuild()
{
    ++m_generation;
    if (m_engine)
        m_engine->retranslate();
    emit generationChanged();
    build();
}

void MyAppState::listenShow(QObject *source)
{
    // Any earlier subscription is dropped first, so calling again never doubles the rebuilds.
    QObject::disconnect(m_listenShow);
    m_visibleSource = source;
    if (!source)
        return;
    const QMetaObject *meta = source->metaObject();
    const int index = meta->indexOfProperty("windowVisible");
    if (index < 0 || !meta->property(index).hasNotifySignal()) {
        LogHelper::instance().d(QStringLiteral("%1 has no notifying windowVisible; no rebuild on show")
                                    .arg(QLatin1String(meta->className())));
        return;
    }
    // The notify signal is only known as a QMetaMethod, so the slot is fetched the same way to
    // match connect()'s QMetaMethod overload.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onWindowVisibleChanged()"));
    m_listenShow = connect(source, meta->property(index).notifySignal(), this, slot);
}

void MyAppState::onWindowVisibleChanged()
{
    if (!m_visibleSource || !m_visibleSource->property("windowVisible").toBool())
        return;
    // Each true value schedules its own rebuild 100 ms later, so two quick shows give two
    // rebuilds.
    QTimer::singleShot(kRebuildDelay, this, &MyAppState::rebuild);
}

void MyAppState::dispose()
{
    if (controllers().hasGlobal())
        controllers().global().dispose();
    QObject::disconnect(m_listenShow);
    m_visibleSource = nullptr;
}

}  // namespace vorta
