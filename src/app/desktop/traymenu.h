#pragma once
// The tray's context menu built from a snapshot of the client's state.

#include "app/desktop/traymenuentry.h"
#include "app/account/records/nodemode.h"

#include <QList>
#include <QLocale>

namespace vorta {

struct TrayMenuState {
    bool windowVisible = false;
    bool connected = false;
    bool systemProxyOn = false;
    bool allowLan = false;
    bool tunChecked = false;
    bool serviceEnabled = false;
    QList<NodeMode> nodes;
    qint64 currentNodeId = 0;
    int serviceApiPort = 0;
    bool consoleEnabled = false;
    bool consoleShown = false;
};

// The entries in menu order; labels of the text table are looked up for `locale`.
QList<TrayMenuEntry> buildTrayMenu(const TrayMenuState &state, const QLocale &locale = QLocale());

}  // namespace vorta
