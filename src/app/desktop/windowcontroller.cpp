/*
 * Keeps windowVisible in step with the window behind PlatformServices::window(). initWindow
 * subscribes to the window's event and close signals and installs a keyboard handler, and dispose
 * undoes both. The show, hide and close tasks drive the service and set the flag themselves. A
 * close request, whether it comes from the platform or from Ctrl+Q, ends in onWindowClose: it
 * hides the window when a tray is available and otherwise asks through the dialog controller
 * whether to quit. Until initWindow has run, windowVisible stays false.
 */
#include "app/desktop/windowcontroller.h"

#include "app/connection/controllers.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/desktop/traycontroller.h"
#include "app/desktop/hardwarekeyboard.h"
#include "app/i18n/i18n.h"
#include "app/platform/platformservices.h"
#include "app/platform/trayservice.h"
#include "app/platform/windowservice.h"
#include "app/base/detached.h"

#include <QPointer>

namespace vorta {

namespace {
// Window events are ignored while the tray menu is open: opening it moves the focus around.
bool trayMenuOpen()
{
    // A ControllerError from controllers() counts as a closed menu, so window events are still
    // handled.
    try {
        return controllers().tray().menuOpen();
    } catch (const ControllerError &) {
        return false;
    }
}
}  // namespace

WindowController::WindowController(QObject *parent) : ControllerBase(parent) {}

WindowController::~WindowController()
{
    dispose();
}

void WindowController::setWindowVisible(bool visible)
{
    // Emits only on a real change, so repeated focus events do not notify listeners again.
    if (m_windowVisible == visible)
        return;
    m_windowVisible = visible;
    emit windowVisibleChanged();
}

bool WindowController::trayAvailable()
{
    const TrayService *tray = PlatformServices::tray();
    return tray && tray->isAvailable();
}

QCoro::Task<void> WindowController::initWindow()
{
    // Clears earlier subscriptions and the key handler first, so a second initWindow neither
    // connects twice nor adds a second Ctrl+Q handler.
    dispose();
    if (WindowService *window = PlatformServices::window()) {
        m_subscriptions << connect(window, &WindowService::windowEvent, this, &WindowController::onWindowEvent);
        m_subscriptions << connect(window, &WindowService::windowClose, this, [this] {
            // onWindowClose is a coroutine; startDetached runs it under this name without the
            // signal waiting for it.
            startDetached(onWindowClose(), QStringLiteral("WindowController.onWindowClose"));
        });
        setWindowVisible(window->isVisible());
    }
    // The handler id is kept for dispose; 0 means no handler is installed.
    m_keyHandler = HardwareKeyboard::instance().addHandler([this](const KeyEvent &event) { return _handleKeyEvent(event); });
    co_return;
}

void WindowController::dispose()
{
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    if (m_keyHandler) {
        HardwareKeyboard::instance().removeHandler(m_keyHandler);
        m_keyHandler = 0;
    }
}

QCoro::Task<void> WindowController::showWindow()
{
    if (WindowService *window = PlatformServices::window()) {
        window->show();
        window->focus();
    }
    setWindowVisible(true);
    co_return;
}

QCoro::Task<void> WindowController::hideWindow()
{
    if (WindowService *window = PlatformServices::window())
        window->hide();
    setWindowVisible(false);
    co_return;
}

QCoro::Task<void> WindowController::closeWindow()
{
    if (WindowService *window = PlatformServices::window())
        window->close();
    co_return;
}

bool WindowController::_handleKeyEvent(const KeyEvent &event)
{
    if (event.type != KeyEvent::Type::Down || event.key != Qt::Key_Q)
        return false;
    // Exactly the platform's command modifier: Ctrl+Shift+Q or Alt+Q are other shortcuts.
    if ((event.modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    // Returning true marks the key as handled; the close runs detached and arrives in
    // onWindowClose.
    startDetached(closeWindow(), QStringLiteral("WindowController.closeWindow"));
    return true;
}

void WindowController::onWindowEvent(const QString &name)
{
    if (trayMenuOpen())
        return;
    // Any other event name leaves the flag as it is.
    if (name == QLatin1String("focus") || name == QLatin1String("restore"))
        setWindowVisible(true);
    else if (name == QLatin1String("close") || name == QLatin1String("minimize"))
        setWindowVisible(false);
}

QCoro::Task<void> WindowController::onWindowClose()
{
    WindowService *window = PlatformServices::window();
    if (!window)
        co_return;
    if (trayAvailable()) {
        co_await hideWindow();
        co_return;
    }

    // Without a tray a hidden window could never come back, and the tray's exit entry is missing
    // too: the window stays, and the close becomes the question whether to quit.
    if (m_askingToQuit)
        co_return;
    // The dialog is awaited and the controller may be destroyed meanwhile; the QPointer shows this
    // before any member is touched.
    QPointer<WindowController> self(this);
    // Set before the await, so a second close while the dialog is open returns early instead of
    // opening another dialog.
    m_askingToQuit = true;
    // Asked when the window is closed on a desktop without a tray.
    const std::optional<bool> answer = co_await controllers().dialog().showNormalDialog(
        I18n::text("dialog_cancel"), I18n::text("window_no_tray"),
        I18n::text("tray_exit"));
    if (!self)
        co_return;
    m_askingToQuit = false;
    // A dialog closed without an answer yields no value and counts as staying.
    if (answer.value_or(false)) {
        co_await controllers().global().handleExit();
        co_return;
    }
    // The window may have changed while the dialog was open, so the flag is read again from the
    // service.
    if (WindowService *service = PlatformServices::window())
        setWindowVisible(service->isVisible());
}

}  // namespace vorta
