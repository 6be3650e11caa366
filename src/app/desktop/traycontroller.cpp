/*
 * Drives the tray icon and its context menu from the client's controllers. initTray() sets the
 * tooltip and icon, builds the first menu, and subscribes to tray clicks and connection changes.
 * On each right click, currentState() is turned into entries by buildTrayMenu, then into
 * tray-service items whose clicks run handleClick, and the menu is shown while menuOpen is true.
 * Every connection is kept in m_subscriptions so that dispose() can cut them all.
 */
#include "app/desktop/traycontroller.h"

#include "app/base/loghelper.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/desktop/trayicon.h"
#include "app/desktop/windowcontroller.h"
#include "app/platform/platformservices.h"
#include "app/platform/trayservice.h"
#include "app/platform/windowservice.h"
#include "app/platform/console/zobasehelp.h"
#include "app/base/detached.h"

#include <QPointer>

namespace vorta {

namespace {
// Normal, and any value not listed in the switch, map to the service's Normal type.
TrayMenuItem::Type serviceType(TrayMenuEntry::Type type)
{
    switch (type) {
    case TrayMenuEntry::Type::Checkbox:
        return TrayMenuItem::Type::Checkbox;
    case TrayMenuEntry::Type::Separator:
        return TrayMenuItem::Type::Separator;
    case TrayMenuEntry::Type::Submenu:
        return TrayMenuItem::Type::Submenu;
    case TrayMenuEntry::Type::Normal:
        break;
    }
    return TrayMenuItem::Type::Normal;
}
}  // namespace

TrayController::TrayController(QObject *parent) : ControllerBase(parent) {}

TrayController::~TrayController()
{
    dispose();
}

// Each setter emits its change signal only when the value really changes, so setting the same
// value again notifies no one.
void TrayController::setTunChecked(bool checked)
{
    if (m_tunChecked == checked)
        return;
    m_tunChecked = checked;
    emit tunCheckedChanged();
}

void TrayController::setMenuOpen(bool open)
{
    if (m_menuOpen == open)
        return;
    m_menuOpen = open;
    emit menuOpenChanged();
}

void TrayController::setConsoleEnabled(bool enabled)
{
    if (m_consoleEnabled == enabled)
        return;
    m_consoleEnabled = enabled;
    emit consoleEnabledChanged();
}

void TrayController::setConsoleShown(bool shown)
{
    if (m_consoleShown == shown)
        return;
    m_consoleShown = shown;
    emit consoleShownChanged();
}

QCoro::Task<void> TrayController::initTray()
{
    // Dropping the old subscriptions first keeps a second initTray() from doubling them; otherwise
    // each click would be handled twice.
    dispose();
    TrayService *tray = PlatformServices::tray();
    if (!tray) {
        LogHelper::instance().e(QStringLiteral("initTray: no tray service"));
        co_return;
    }
    tray->setToolTip(QStringLiteral("Vorta"));
    refreshIcon();
    // Not awaited: initTray() goes on to subscribe while the first menu is being built.
    startDetached(updateTray(), QStringLiteral("TrayController.updateTray"));

    m_subscriptions << connect(tray, &TrayService::mouseDown, this, &TrayController::onMouseDown);
    // A signal handler cannot await, so the right-click coroutine is started detached.
    m_subscriptions << connect(tray, &TrayService::rightMouseDown, this, [this] {
        startDetached(onRightMouseDown(), QStringLiteral("TrayController.onRightMouseDown"));
    });
    // The mark follows the connection at once; the menu waits for the next right click.
    GlobalController &global = controllers().global();
    // A connection change only swaps the icon; the menu stays as it is until the next right click
    // rebuilds it.
    m_subscriptions << connect(&global, &GlobalController::connectedChanged, this, &TrayController::refreshIcon);
    // The console can be hidden from its own window, so the flag is cleared to keep the next
    // menu's checkbox correct.
    m_subscriptions << connect(&global.consoleHelper(), &ZoBaseHelp::consoleHidden, this,
                               [this] { setConsoleShown(false); });
}

void TrayController::dispose()
{
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
}

void TrayController::refreshIcon()
{
    TrayService *tray = PlatformServices::tray();
    if (!tray)
        return;
    // Without a global controller, the icon shows the not-connected mark.
    const bool connected = controllers().hasGlobal() && controllers().global().connected();
    tray->setIcon(trayIconPath(connected, tray->darkMenuBar()));
}

TrayMenuState TrayController::currentState() const
{
    const Controllers &all = controllers();
    const GlobalController &global = all.global();
    const WindowService *window = PlatformServices::window();

    TrayMenuState state;
    // A minimised window counts as not shown, so that "show" brings it back.
    state.windowVisible = window && window->isVisible() && all.window().windowVisible();
    state.connected = global.connected();
    state.systemProxyOn = global.systemProxyOn();
    state.allowLan = global.allowLan();
    state.tunChecked = m_tunChecked;
    state.serviceEnabled = all.cc_service().serviceEnabled();
    state.nodes = global.nodes();
    state.currentNodeId = global.currentNodeId();
    state.serviceApiPort = all.config().serviceApiPort();
    state.consoleEnabled = m_consoleEnabled;
    state.consoleShown = m_consoleShown;
    return state;
}

QList<TrayMenuEntry> TrayController::buildMenu(const QLocale &locale) const
{
    return buildTrayMenu(currentState(), locale);
}

QCoro::Task<void> TrayController::updateTray()
{
    // Kept in m_menu so that menu() returns exactly what was handed to the tray service.
    m_menu = buildMenu();
    if (TrayService *tray = PlatformServices::tray())
        tray->setContextMenu(toServiceItems(m_menu));
    refreshIcon();
    co_return;
}

QList<TrayMenuItem> TrayController::toServiceItems(const QList<TrayMenuEntry> &entries)
{
    QList<TrayMenuItem> items;
    items.reserve(entries.size());
    for (const TrayMenuEntry &entry : entries) {
        TrayMenuItem item;
        item.type = serviceType(entry.type);
        item.label = entry.label;
        item.checked = entry.checked;
        item.disabled = entry.disabled;
        // Submenus are converted recursively, so nested entries also get click callbacks.
        item.submenu = toServiceItems(entry.submenu);
        // Entries with no action, such as separators, submenu headers and the port line, get no
        // onClick.
        if (entry.action != TrayMenuEntry::Action::None) {
            // The QPointer makes a click that arrives after the controller is destroyed do
            // nothing. The entry is captured by value, so the action sees the menu as it was
            // built.
            QPointer<TrayController> self(this);
            item.onClick = [self, entry](const TrayMenuItem &) {
                if (self)
                    startDetached(self->handleClick(entry), QStringLiteral("TrayController.handleClick"));
            };
        }
        items << item;
    }
    return items;
}

void TrayController::onMouseDown()
{
    // A left click always shows the window; it never hides it.
    startDetached(controllers().window().showWindow(), QStringLiteral("WindowController.showWindow"));
}

QCoro::Task<void> TrayController::onRightMouseDown()
{
    // The controller can be destroyed during either await, so self is checked after each one.
    QPointer<TrayController> self(this);
    // menuOpen is true while the menu is being rebuilt and shown. It is set back to false even
    // when there is no tray service.
    setMenuOpen(true);
    co_await updateTray();
    if (!self)
        co_return;
    if (TrayService *tray = PlatformServices::tray())
        co_await tray->popUpContextMenu();
    if (self)
        self->setMenuOpen(false);
}

}  // namespace vorta
