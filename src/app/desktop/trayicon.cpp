#include "app/desktop/trayicon.h"

namespace vorta {

QString trayIconPath(bool connected, bool darkMenuBar)
{
    // The files are named after the bar they suit: "-dark" holds the light mark for dark bars.
    return QStringLiteral("assets/images/tray/tray-%1%2.png")
        .arg(connected ? QStringLiteral("connected-") : QString(), darkMenuBar ? QStringLiteral("dark") : QStringLiteral("light"));
}

}  // namespace vorta
