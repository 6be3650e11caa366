#pragma once
// Which tray mark to show: light bars get the dark mark, dark bars the light one, and a connected
// client the variant with the green dot.

#include <QString>

namespace vorta {

// A path inside the asset tree, e.g. "assets/images/tray/tray-connected-dark.png".
QString trayIconPath(bool connected, bool darkMenuBar);

}  // namespace vorta
