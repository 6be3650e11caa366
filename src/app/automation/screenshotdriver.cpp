/*
 * Runs a JSON plan of UI steps against the live client from a 50 ms timer on the event loop. Each
 * tick hands the current step to runStep and moves on only when the step reports itself done;
 * otherwise the step is retried until its timeout. m_index and m_stepStarted carry that progress
 * between ticks. Steps find the visible Qt Quick window and its items by object name, drive the
 * Router and its controllers, and save screenshots. Failures are written to standard error and end
 * the process through SIGTERM, the same signal the exit step sends.
 */
#include "app/automation/screenshotdriver.h"

#include "app/base/detached.h"
#include "app/connection/controllers.h"
#include "app/desktop/windowcontroller.h"
#include "app/screens/router.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace vorta {

namespace {
// Sets the granularity of all waiting: a 500 ms "wait" ends on the first tick at or after 500 ms,
// and timeouts are noticed up to one tick late.
constexpr int kTickMs = 50;
constexpr int kDefaultTimeoutMs = 20000;

// Walks the tree depth-first, parents before children, hidden items included; findItem takes the
// first visible match in this order.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out.append(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, name, out);
}

qint64 monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void say(const QString &text)
{
    std::fprintf(stderr, "screenshot plan: %s\n", qPrintable(text));
    std::fflush(stderr);
}
}  // namespace

// A relative "output" is resolved against the plan's folder; an absolute one is kept. The timer
// starts at once, so the first step is tried one tick later.
ScreenshotDriver::ScreenshotDriver(QJsonObject plan, QString planDir, QObject *parent)
    : QObject(parent), m_steps(plan.value(QStringLiteral("steps")).toArray())
{
    const QString output = plan.value(QStringLiteral("output")).toString(QStringLiteral("."));
    m_output = QDir(planDir).absoluteFilePath(output);
    m_suffix = plan.value(QStringLiteral("suffix")).toString(QLocale().name());
    QDir().mkpath(m_output);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &ScreenshotDriver::tick);
    m_timer->start();
}

// A missing or malformed plan is only reported, and the client runs on. The driver is parented to
// the application and lives until it quits.
void ScreenshotDriver::startFromEnvironment()
{
    const QString path = qEnvironmentVariable("VORTA_SCREENSHOT_PLAN");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read ") + path);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        say(QStringLiteral("%1 is not a JSON object: %2").arg(path, error.errorString()));
        return;
    }
    say(QStringLiteral("running ") + path);
    new ScreenshotDriver(document.object(), QFileInfo(path).absolutePath(), qApp);
}

// m_stepStarted below zero means the current step has not been tried yet. It is set on the first
// try and reset after success, so each step's wait and timeout count from its own start.
void ScreenshotDriver::tick()
{
    if (m_index >= m_steps.size())
        return;
    const QJsonObject step = m_steps.at(m_index).toObject();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_stepStarted < 0)
        m_stepStarted = now;
    if (runStep(step)) {
        ++m_index;
        m_stepStarted = -1;
        if (m_index >= m_steps.size()) {
            say(QStringLiteral("done"));
            // Nothing left to do: the plan costs the client no more wake-ups.
            m_timer->stop();
        }
        return;
    }
    // For example, a step first tried at t with "timeout": 5000 fails on the first tick after t +
    // 5000 if it is still unfinished; with no "timeout" the limit is 20000 ms.
    if (now - m_stepStarted > step.value(QStringLiteral("timeout")).toInt(kDefaultTimeoutMs))
        fail(QStringLiteral("step %1 (%2) timed out").arg(m_index + 1).arg(QString::fromUtf8(QJsonDocument(step).toJson(QJsonDocument::Compact))));
}

bool ScreenshotDriver::runStep(const QJsonObject &step)
{
    const QString action = step.value(QStringLiteral("do")).toString();
    const QString route = step.value(QStringLiteral("route")).toString();
    Router &router = Router::instance();

    // A missing "ms" reads as 0, so the wait ends on its first try.
    if (action == QLatin1String("wait"))
        return QDateTime::currentMSecsSinceEpoch() - m_stepStarted >= step.value(QStringLiteral("ms")).toInt();
    if (action == QLatin1String("waitFile"))  // a launcher outside says when to go on
        return QFileInfo::exists(step.value(QStringLiteral("path")).toString());
    // A visible, exposed window is required as well, so a following shot has something to grab.
    if (action == QLatin1String("waitRoute"))
        return router.current() == route && window() && window()->isExposed();
    if (action == QLatin1String("waitItem")) {
        QQuickItem *item = findItem(step.value(QStringLiteral("item")).toString());
        return item && item->isVisible();
    }
    // Compares the route's controller property with the JSON value by QVariant equality; while no
    // controller is registered for the route, the step keeps waiting.
    if (action == QLatin1String("waitProperty")) {
        QObject *target = router.controller(route);
        return target && target->property(qPrintable(step.value(QStringLiteral("property")).toString())) ==
                             step.value(QStringLiteral("value")).toVariant();
    }
    if (action == QLatin1String("shot"))
        return shot(step.value(QStringLiteral("name")).toString());
    if (action == QLatin1String("click"))
        return click(findItem(step.value(QStringLiteral("item")).toString()));
    // Retries until a visible item of that name exists, then writes the property once.
    if (action == QLatin1String("set")) {
        QQuickItem *item = findItem(step.value(QStringLiteral("item")).toString());
        if (!item)
            return false;
        item->setProperty(qPrintable(step.value(QStringLiteral("property")).toString()),
                          step.value(QStringLiteral("value")).toVariant());
        return true;
    }
    // The method is invoked without arguments; an unknown name ends the run.
    if (action == QLatin1String("call")) {
        QObject *target = router.controller(route);
        if (!target)
            return false;
        if (!QMetaObject::invokeMethod(target, qPrintable(step.value(QStringLiteral("method")).toString())))
            fail(QStringLiteral("no method %1 on %2").arg(step.value(QStringLiteral("method")).toString(), route));
        return true;
    }
    if (action == QLatin1String("navigate")) {
        const QString op = step.value(QStringLiteral("op")).toString();
        if (op == QLatin1String("push"))
            router.push(route);
        else if (op == QLatin1String("replace"))
            router.replace(route);
        else if (op == QLatin1String("back"))
            router.back();
        else
            fail(QStringLiteral("unknown navigation ") + op);
        return true;
    }
    if (action == QLatin1String("mark")) {
        // A line a launcher can wait for, with the moment on the clock it can read too.
        say(QStringLiteral("mark %1 %2").arg(step.value(QStringLiteral("name")).toString()).arg(monotonicNow()));
        return true;
    }
    if (action == QLatin1String("close")) {
        // As the title bar's close button: the client hides the window to the tray.
        QQuickWindow *win = window();
        if (!win)
            return false;
        win->close();
        return true;
    }
    // Takes the last Qt Quick top-level window, hidden or not. The one-shot direct connection
    // times the first frame swapped after the call, on whichever thread emits it.
    if (action == QLatin1String("show")) {
        // As the tray's entry: the hidden window comes back. Says how long until its first frame.
        QQuickWindow *hidden = nullptr;
        for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
            if (auto *quick = qobject_cast<QQuickWindow *>(candidate))
                hidden = quick;
        }
        if (!hidden)
            return false;
        const qint64 started = monotonicNow();
        QObject::connect(
            hidden, &QQuickWindow::frameSwapped, this,
            [started] { say(QStringLiteral("shown %1 us").arg((monotonicNow() - started) / 1000)); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
        startDetached(controllers().window().showWindow(), QStringLiteral("WindowController.showWindow"));
        return true;
    }
    if (action == QLatin1String("exit")) {
        // The same path as a SIGTERM from outside: proxy off, core stopped, then the process ends.
        ::kill(::getpid(), SIGTERM);
        return true;
    }
    fail(QStringLiteral("unknown step ") + action);
    return true;
}

// Setting m_index past the end makes later ticks return at once while the exit sequence runs.
void ScreenshotDriver::fail(const QString &why)
{
    say(QStringLiteral("failed: ") + why);
    m_index = int(m_steps.size());
    // Through the exit sequence, so nothing the client started is left behind.
    ::kill(::getpid(), SIGTERM);
}

// Returns the first visible Qt Quick top-level window. It is null while the window is hidden to
// the tray, so steps that need it keep retrying.
QQuickWindow *ScreenshotDriver::window() const
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *candidate : windows) {
        if (auto *quick = qobject_cast<QQuickWindow *>(candidate); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

QQuickItem *ScreenshotDriver::findItem(const QString &objectName) const
{
    QQuickWindow *win = window();
    if (!win)
        return nullptr;
    QList<QQuickItem *> found;
    collect(win->contentItem(), objectName, found);
    for (QQuickItem *item : found) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// Sends a press and then a release to the window, synchronously, at the item's middle. An
// untransformed 120 by 40 item at scene (10, 20) is clicked at (70, 40). Returns false, so the
// step retries, while the item or window is missing or hidden.
bool ScreenshotDriver::click(QQuickItem *item)
{
    QQuickWindow *win = window();
    if (!item || !win || !item->isVisible())
        return false;
    const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = win->mapToGlobal(local.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &release);
    return true;
}

// Retries until the window is exposed and the grab gives an image. With name "login" and suffix
// "zh_CN" the file is login-zh_CN.png. A failed save ends the run.
bool ScreenshotDriver::shot(const QString &name)
{
    QQuickWindow *win = window();
    if (!win || !win->isExposed())
        return false;
    const QImage image = win->grabWindow();
    if (image.isNull())
        return false;
    const QString file = QDir(m_output).filePath(name + QLatin1Char('-') + m_suffix + QStringLiteral(".png"));
    if (!image.save(file))
        fail(QStringLiteral("cannot write ") + file);
    else
        say(QStringLiteral("saved ") + file);
    return true;
}

}  // namespace vorta

// Off unless VORTA_SCREENSHOT_PLAN is set; then the plan starts with the event loop.
static void startScreenshotPlan()
{
    // Startup functions run while QCoreApplication is being constructed, so the plan is deferred
    // until the event loop turns.
    QTimer::singleShot(0, [] { vorta::ScreenshotDriver::startFromEnvironment(); });
}
Q_COREAPP_STARTUP_FUNCTION(startScreenshotPlan)
