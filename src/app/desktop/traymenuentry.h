#pragma once
// One entry of the tray's context menu, as plain data: what the tray shows and which action a
// click runs. The tray controller builds the whole menu from these; the tray service draws them.

#include "app/account/records/nodemode.h"

#include <QList>
#include <QString>
#include <optional>

namespace vorta {

struct TrayMenuEntry {
    enum class Type { Normal, Checkbox, Separator, Submenu };
    enum class Action {
        None,
        Show,
        ProxieItem,
        SetAsSystemProxy,
        AllowLan,
        SetAsTunProxy,
        ServiceModeSwitch,
        CopyCommandLineProxy,
        Console,
        Exit,
    };

    Type type = Type::Normal;
    QString label;
    bool checked = false;
    bool disabled = false;
    QList<TrayMenuEntry> submenu;
    Action action = Action::None;
    // The node a ProxieItem entry switches to, as it was when the menu was built.
    std::optional<NodeMode> node;

    static TrayMenuEntry separator() { return TrayMenuEntry{Type::Separator, {}, false, false, {}, Action::None, {}}; }
};

}  // namespace vorta
