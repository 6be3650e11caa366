// Start-up and screen timing for the benchmarks; off unless the environment variable
// VORTA_FRAME_TIMING is set. Then, for the first frame drawn after each change of route, one line
// goes to standard error:
//
//   frame timing: /home 123456789012
//
// the route and the moment the frame was swapped, in nanoseconds of CLOCK_MONOTONIC, the clock
// a launcher can read before it starts the process. Nothing else is recorded and no timer runs.

#include "app/screens/router.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace vorta {

namespace {
qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
}  // namespace

class FrameTiming final : public QObject {
public:
    // Starts watching when VORTA_FRAME_TIMING is set; does nothing otherwise.
    static void startFromEnvironment();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FrameTiming();
    void attach(QQuickWindow *window);
    void onFrameSwapped();  // may run on the render thread
    void report(const QString &route, qint64 nanoseconds);

    QQuickWindow *m_window = nullptr;
    QString m_route;  // read and written on the GUI thread only
    std::atomic<bool> m_pending{true};
};

void FrameTiming::startFromEnvironment()
{
    if (qEnvironmentVariableIsEmpty("VORTA_FRAME_TIMING"))
        return;
    // Lives as long as the application.
    auto *timing = new FrameTiming;
    timing->setParent(qApp);
}

FrameTiming::FrameTiming()
{
    // The root window does not exist yet: the first Qt Quick window that receives an event is it.
    qApp->installEventFilter(this);
    connect(&Router::instance(), &Router::stackChanged, this, [this] {
        if (Router::instance().current() == m_route)
            return;
        m_route = Router::instance().current();
        m_pending = true;
    });
}

bool FrameTiming::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window) {
        if (auto *window = qobject_cast<QQuickWindow *>(watched))
            attach(window);
    }
    return QObject::eventFilter(watched, event);
}

void FrameTiming::attach(QQuickWindow *window)
{
    m_window = window;
    // Only one window is timed; the filter would cost every later event a look.
    QTimer::singleShot(0, this, [this] { qApp->removeEventFilter(this); });
    connect(window, &QQuickWindow::frameSwapped, this, &FrameTiming::onFrameSwapped, Qt::DirectConnection);
}

void FrameTiming::onFrameSwapped()
{
    if (!m_pending.exchange(false))
        return;
    const qint64 at = monotonicNanoseconds();
    QMetaObject::invokeMethod(this, [this, at] { report(m_route, at); }, Qt::QueuedConnection);
}

void FrameTiming::report(const QString &route, qint64 nanoseconds)
{
    std::fprintf(stderr, "frame timing: %s %lld\n", qPrintable(route.isEmpty() ? QStringLiteral("-") : route),
                 static_cast<long long>(nanoseconds));
    std::fflush(stderr);
}

}  // namespace vorta

// Started with the event loop, before the library's entry creates the root window.
static void startFrameTiming()
{
    QTimer::singleShot(0, [] { vorta::FrameTiming::startFromEnvironment(); });
}
Q_COREAPP_STARTUP_FUNCTION(startFrameTiming)
