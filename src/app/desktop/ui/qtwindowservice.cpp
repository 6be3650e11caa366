/*
 * Wraps the root view's QWindow. attachWindow() takes it over, runs callbacks queued by
 * whenReadyToShow, and turns visibility, activation and close events into named windowEvent
 * strings. show() places a hidden window at the position from this run or the stored coordinates.
 * hide() and destroy() store the position first, and hide() also releases the scene and, half a
 * second later, free heap memory. With preventClose set, a close is swallowed and reported
 * instead.
 */
#include "app/desktop/ui/qtwindowservice.h"

#include "app/desktop/windowplacement.h"
#include "app/platform/freememory.h"
#include "app/settings/storedkeys.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

namespace vorta {

namespace {
std::optional<int> storedInt(const StoredKey &entry)
{
    bool ok = false;
    const int value = plainStore().value(entry.key()).toInt(&ok);
    // A missing or non-numeric entry gives nullopt rather than 0.
    return ok ? std::optional<int>(value) : std::nullopt;
}
}  // namespace

void QtWindowService::attachWindow(QObject *object)
{
    auto *window = qobject_cast<QWindow *>(object);
    // Passing the same window again, or an object that is not a QWindow, changes nothing.
    if (!window || window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
        quick->setPersistentSceneGraph(false);
        quick->setPersistentGraphics(false);
    }
    m_lastVisibility = window->visibility();
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &QtWindowService::onVisibilityChanged);
    connect(window, &QWindow::activeChanged, this, [this] {
        if (m_window)
            emit windowEvent(m_window->isActive() ? QStringLiteral("focus") : QStringLiteral("blur"));
    });
    // The list is swapped out before running, so it is left empty. Each callback runs on a later
    // event-loop turn, not inside this call.
    const auto callbacks = std::exchange(m_readyCallbacks, {});
    for (const auto &callback : callbacks)
        QTimer::singleShot(0, this, callback);
}

void QtWindowService::whenReadyToShow(std::function<void()> callback)
{
    // The callback is queued even when the window is already attached, so it never runs inside the
    // caller.
    if (m_window)
        QTimer::singleShot(0, this, std::move(callback));
    else
        m_readyCallbacks.append(std::move(callback));
}

void QtWindowService::place()
{
    // A position remembered during this run takes precedence over the stored one.
    std::optional<QPoint> remembered = m_lastPosition;
    if (!remembered) {
        const auto x = storedInt(StoredKeys::windowX);
        const auto y = storedInt(StoredKeys::windowY);
        // Both coordinates must be stored; with only one, placeWindow() gets no remembered point.
        if (x && y)
            remembered = QPoint(*x, *y);
    }
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen *own = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screens.isEmpty() || !own)
        return;
    m_window->setPosition(placeWindow(remembered, m_window->size(), screens, own->availableGeometry()));
}

void QtWindowService::rememberPlace()
{
    // A hidden window's position is not stored, so hiding twice keeps the first position.
    if (!m_window || !m_window->isVisible())
        return;
    m_lastPosition = m_window->position();
    QSettings store = plainStore();
    store.setValue(StoredKeys::windowX.key(), m_lastPosition->x());
    store.setValue(StoredKeys::windowY.key(), m_lastPosition->y());
}

void QtWindowService::show()
{
    if (!m_window)
        return;
    // Only a hidden window is placed, so showing a visible one never moves it.
    if (!m_window->isVisible())
        place();
    if (m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
}

void QtWindowService::hide()
{
    if (!m_window)
        return;
    rememberPlace();
    m_window->hide();
    giveBackWhileHidden();
}

void QtWindowService::giveBackWhileHidden()
{
    auto *quick = qobject_cast<QQuickWindow *>(m_window.data());
    if (!quick)
        return;
    quick->releaseResources();
    if (QQmlEngine *engine = qmlEngine(quick)) {
        engine->trimComponentCache();
        engine->collectGarbage();
    }
    // The render loop lets go of the scene on its own schedule; the pages go back after it.
    QTimer::singleShot(std::chrono::milliseconds(500), this, [this] {
        if (m_window && !m_window->isVisible())
            returnFreeMemory();
    });
}

void QtWindowService::focus()
{
    if (m_window)
        m_window->requestActivate();
}

void QtWindowService::close()
{
    if (m_window)
        m_window->close();
}

bool QtWindowService::isVisible() const
{
    return m_window && m_window->isVisible();
}

void QtWindowService::startDragging()
{
    if (m_window)
        m_window->startSystemMove();
}

void QtWindowService::destroy()
{
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    rememberPlace();
    m_window->hide();
    m_window->destroy();
}

bool QtWindowService::eventFilter(QObject *watched, QEvent *event)
{
    // Only close events on the attached window are caught, and only while preventClose is set.
    // Otherwise the close goes ahead.
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        // The window stays; listeners decide what a close means (the client hides it).
        event->ignore();
        emit windowEvent(QStringLiteral("close"));
        emit windowClose();
        return true;
    }
    return WindowService::eventFilter(watched, event);
}

void QtWindowService::onVisibilityChanged(QWindow::Visibility visibility)
{
    // The previous visibility separates the two Windowed cases: after Minimized it is a restore,
    // after Maximized an unmaximize. Other changes, such as hiding or full screen, emit nothing.
    const QWindow::Visibility previous = std::exchange(m_lastVisibility, visibility);
    if (visibility == QWindow::Minimized)
        emit windowEvent(QStringLiteral("minimize"));
    else if (visibility == QWindow::Maximized)
        emit windowEvent(QStringLiteral("maximize"));
    else if (visibility == QWindow::Windowed && previous == QWindow::Minimized)
        emit windowEvent(QStringLiteral("restore"));
    else if (visibility == QWindow::Windowed && previous == QWindow::Maximized)
        emit windowEvent(QStringLiteral("unmaximize"));
}

}  // namespace vorta
