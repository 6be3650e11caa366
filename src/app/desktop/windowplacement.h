#pragma once
// Where the main window goes when it is shown: centred on its screen the first time, and where the
// user left it afterwards, as long as that is still on a visible screen.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace vorta {

// The top-left corner for a window of `size`. `remembered` is where the user left it (none the
// first time); `screens` are the usable areas of the visible screens; `home` is the usable area of
// the window's own screen. A remembered place that no longer touches any screen (a monitor was
// unplugged) is forgotten; one that hangs over an edge is moved onto the screen it mostly lies on.
QPoint placeWindow(std::optional<QPoint> remembered, QSize size, const QList<QRect> &screens, QRect home);

}  // namespace vorta
