#include "app/desktop/windowplacement.h"

#include <algorithm>

namespace vorta {

namespace {

QPoint centredOn(QRect area, QSize size)
{
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

// Keeps the whole window inside `area`; a window larger than the area keeps its top-left corner
// inside, so its title and its first controls stay reachable.
QPoint clampedInto(QRect area, QPoint corner, QSize size)
{
    const int x = std::max(area.left(), std::min(corner.x(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(corner.y(), area.top() + area.height() - size.height()));
    return {x, y};
}

qint64 overlap(QRect a, QRect b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

}  // namespace

QPoint placeWindow(std::optional<QPoint> remembered, QSize size, const QList<QRect> &screens, QRect home)
{
    if (remembered) {
        const QRect frame(*remembered, size);
        const QRect *best = nullptr;
        qint64 bestOverlap = 0;
        for (const QRect &screen : screens) {
            const qint64 area = overlap(frame, screen);
            if (area > bestOverlap) {
                bestOverlap = area;
                best = &screen;
            }
        }
        if (best)
            return clampedInto(*best, *remembered, size);
    }
    return clampedInto(home, centredOn(home, size), size);
}

}  // namespace vorta
