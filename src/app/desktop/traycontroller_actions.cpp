/*
 * Carries out a clicked tray entry. handleClick dispatches on the entry's action to one handler.
 * Each handler works from the entry as it was when the menu was built, so a checkbox's checked
 * flag is the state before the click, and the handler asks for its opposite.
 */
#include "app/desktop/traycontroller.h"

// What each entry of the tray menu does when it is clicked.

#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/desktop/windowcontroller.h"
#include "app/desktop/proxycommands.h"

#include <QPointer>

namespace vorta {

QCoro::Task<void> TrayController::handleClick(TrayMenuEntry entry)
{
    using Action = TrayMenuEntry::Action;
    switch (entry.action) {
    case Action::Show:
        co_await handleClickShow(std::move(entry));
        break;
    case Action::ProxieItem:
        // A ProxieItem entry without a node does nothing.
        if (entry.node)
            co_await handleClickProxieItem(*entry.node);
        break;
    case Action::SetAsSystemProxy:
        co_await handleClickSetAsSystemProxy(std::move(entry));
        break;
    case Action::AllowLan:
        co_await handleClickAllowLan(std::move(entry));
        break;
    case Action::SetAsTunProxy:
        co_await handleClickSetAsTunProxy(std::move(entry));
        break;
    case Action::ServiceModeSwitch:
        co_await handleClickServiceModeSwitch(std::move(entry));
        break;
    case Action::CopyCommandLineProxy:
        co_await handleClickCopyCommandLineProxy(std::move(entry));
        break;
    case Action::Console:
        co_await handleClickConsole(std::move(entry));
        break;
    case Action::Exit:
        co_await handleClickExit(std::move(entry));
        break;
    case Action::None:
        break;
    }
}

QCoro::Task<void> TrayController::handleClickShow(TrayMenuEntry entry)
{
    setMenuOpen(false);
    WindowController &window = controllers().window();
    // Checked means the window was visible when the menu was built, so the click hides it.
    if (entry.checked)
        co_await window.hideWindow();
    else
        co_await window.showWindow();
}

QCoro::Task<void> TrayController::handleClickProxieItem(NodeMode node)
{
    GlobalController &global = controllers().global();
    // The node is selected first, then the switch is made by name; a node without a name switches
    // with an empty string.
    global.selectNode(node);
    co_await global.switchNode(node.name.value_or(QString()));
}

QCoro::Task<void> TrayController::handleClickSetAsSystemProxy(TrayMenuEntry entry)
{
    // A failure is already on the status line.
    co_await controllers().global().systemProxySwitch(!entry.checked);
}

QCoro::Task<void> TrayController::handleClickAllowLan(TrayMenuEntry entry)
{
    co_await controllers().global().allowLanSwitch(!entry.checked);
}

QCoro::Task<void> TrayController::handleClickSetAsTunProxy(TrayMenuEntry entry)
{
    // The flag is set before the switch is awaited, and this method does not change it afterwards.
    setTunChecked(!entry.checked);
    co_await controllers().global().TunProxySwitch(!entry.checked);
}

QCoro::Task<void> TrayController::handleClickServiceModeSwitch(TrayMenuEntry entry)
{
    // The global controller's core modes are passed along with the requested service state.
    co_await controllers().cc_service().serviceModeSwitch(!entry.checked, controllers().global().coreModes());
}

QCoro::Task<void> TrayController::handleClickCopyCommandLineProxy(TrayMenuEntry entry)
{
    // The proxy configuration is read at click time, not when the menu was built.
    const SystemProxyConfig config = controllers().core().proxyConfig();
    // The label is the shell kind ("bash", "cmd" or "powershell"), because shellEntries labels its
    // entries that way.
    copyCommandLineProxy(entry.label, config.http, config.https);
    co_return;
}

QCoro::Task<void> TrayController::handleClickConsole(TrayMenuEntry entry)
{
    // Any console click leaves the console entry enabled.
    setConsoleEnabled(true);
    GlobalController &global = controllers().global();
    // Checked means the console was shown. The shown flag changes before the await, so the
    // property shows the request right away.
    if (entry.checked) {
        setConsoleShown(false);
        co_await global.hideConsole();
    } else {
        setConsoleShown(true);
        co_await global.showConsole();
    }
}

QCoro::Task<void> TrayController::handleClickExit(TrayMenuEntry)
{
    co_await controllers().global().handleExit();
}

}  // namespace vorta
