/*
 * Builds the tray's context menu as a list of TrayMenuEntry values from a TrayMenuState snapshot.
 * The order is fixed: show, separator, node submenu, system proxy, LAN, TUN, service, copy-command
 * submenu, separator, port line, console, exit. Labels come from I18n for the given locale.
 * Checked flags mirror the snapshot, and several disabled flags follow the connection.
 */
#include "app/desktop/traymenu.h"

#include "app/i18n/i18n.h"

namespace vorta {

namespace {
using Type = TrayMenuEntry::Type;
using Action = TrayMenuEntry::Action;

// Builds an entry with an empty submenu and no node.
TrayMenuEntry entry(Type type, QString label, bool checked, bool disabled, Action action)
{
    TrayMenuEntry item;
    item.type = type;
    item.label = std::move(label);
    item.checked = checked;
    item.disabled = disabled;
    item.action = action;
    return item;
}

QList<TrayMenuEntry> nodeEntries(const TrayMenuState &state)
{
    QList<TrayMenuEntry> entries;
    for (const NodeMode &node : state.nodes) {
        // A node is checked only when it has an id equal to currentNodeId; a node without an id is
        // never checked.
        const bool current = node.id && *node.id == state.currentNodeId;
        TrayMenuEntry item = entry(Type::Checkbox, node.name.value_or(QString()), current, false, Action::ProxieItem);
        // A copy of the node goes into the entry, so a click switches to the node as it was when
        // the menu was built.
        item.node = node;
        entries << item;
    }
    return entries;
}

QList<TrayMenuEntry> shellEntries()
{
    QList<TrayMenuEntry> entries;
    for (const char *kind : {"bash", "cmd", "powershell"})
        entries << entry(Type::Normal, QString::fromLatin1(kind), false, false, Action::CopyCommandLineProxy);
    return entries;
}
}  // namespace

QList<TrayMenuEntry> buildTrayMenu(const TrayMenuState &state, const QLocale &locale)
{
    auto text = [&locale](const char *key) { return I18n::text(QString::fromLatin1(key), locale); };

    QList<TrayMenuEntry> menu;
    menu << entry(Type::Checkbox, text("tray_show"), state.windowVisible, false, Action::Show);
    menu << TrayMenuEntry::separator();

    // The submenu header has no action; only its node entries respond to clicks.
    TrayMenuEntry nodes = entry(Type::Submenu, text("proxie_group_title"), false, false, Action::None);
    nodes.submenu = nodeEntries(state);
    menu << nodes;

    menu << entry(Type::Checkbox, text("setting_set_as_system_proxy"), state.systemProxyOn, false,
                  Action::SetAsSystemProxy);
    menu << entry(Type::Checkbox, text("tray_allow_lan"), state.allowLan, false, Action::AllowLan);
    // Route mode and service mode only change between connections.
    menu << entry(Type::Checkbox, text("route_tun_title"), state.tunChecked, state.connected, Action::SetAsTunProxy);
    // The label offers the opposite of the current state: uninstall when the service is enabled,
    // install when it is not.
    menu << entry(Type::Checkbox, text(state.serviceEnabled ? "setting_service_uninstall" : "setting_service_install"),
                  state.serviceEnabled, state.connected, Action::ServiceModeSwitch);

    // The commands point at the core's port, which only carries traffic while connected.
    TrayMenuEntry copy = entry(Type::Submenu, text("tray_copy_command_line_proxy"), false, !state.connected, Action::None);
    copy.submenu = shellEntries();
    menu << copy;

    menu << TrayMenuEntry::separator();
    const QString port = QString::number(state.serviceApiPort);
    // The port line is always disabled and has no action. Port 9090, for example, fills the "port"
    // placeholder with "9090".
    menu << entry(Type::Normal, I18n::fill("tray_service_port", {{QStringLiteral("port"), port}}, locale),
                  false, true, Action::None);
    // When the console is not enabled, its line still shows but is disabled and has no action.
    if (state.consoleEnabled)
        menu << entry(Type::Checkbox, text("tray_show_console"), state.consoleShown, false, Action::Console);
    else
        menu << entry(Type::Normal, text("tray_show_console"), false, true, Action::None);
    menu << entry(Type::Normal, text("tray_exit"), false, false, Action::Exit);
    return menu;
}

}  // namespace vorta
