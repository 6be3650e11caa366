#pragma once
// The root view's state: it fills the controller registry, starts the second half of start-up,
// and rebuilds the view shortly after the window comes back into view. QML reads it as `App`.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>  // QPointer<QQmlEngine> needs the complete type where setEngine() is inlined
#include <chrono>

namespace vorta {

class MyAppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
public:
    static constexpr std::chrono::milliseconds kRebuildDelay{100};

    static MyAppState &instance();

    void setEngine(QQmlEngine *engine) { m_engine = engine; }

    // Runs once, when the root view is first built: Controllers.init(), GlobalController.init()
    // started without waiting, and the subscription to the window controller's windowVisible.
    void initState();
    // What every build of the root view does: the window is shown and focused once it is ready.
    void build();
    // Forces the whole view to refresh: texts are translated again and every binding that reads
    // `generation` is re-evaluated; then the build runs again.
    void rebuild();
    // Follows the `windowVisible` property of `source`: each new true value rebuilds the view
    // kRebuildDelay later; false does nothing.
    void listenShow(QObject *source);
    // The state's disposal: the global controller lets go of tray and window events, and the
    // windowVisible subscription ends.
    void dispose();

    int generation() const { return m_generation; }

signals:
    void generationChanged();

private slots:
    void onWindowVisibleChanged();

private:
    MyAppState() = default;

    QPointer<QQmlEngine> m_engine;
    QPointer<QObject> m_visibleSource;
    QMetaObject::Connection m_listenShow;
    int m_generation = 0;
};

}  // namespace vorta
