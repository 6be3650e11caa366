/*
 * Tests the choice of a window's top-left corner from the remembered position, the window size,
 * the list of screens and the home screen. With no remembered position, or one that no longer lies
 * on any screen, the window is centred on the home screen. Otherwise it keeps its place, nudged by
 * as little as needed to lie fully on one screen.
 */
#include "app/desktop/windowplacement.h"

#include <gtest/gtest.h>

using namespace vorta;

TEST(WindowPlacement, CentredFirstThenWhereLeftWhileThatIsOnAScreen)
{
    // Centring gives x = (1920 - 400) / 2 = 760 and y = (1040 - 740) / 2 = 150. At y = 600 the
    // bottom would be 1340 > 1040, so y becomes 1040 - 740 = 300. At x = 1800 the window spans
    // 1800 to 2200, mostly past 1920, so it moves to x = 1920.
    const QSize window(400, 740);
    const QRect left(0, 0, 1920, 1040);       // the home screen, less a panel at the bottom
    const QRect right(1920, 0, 1280, 1024);   // a second monitor to its right
    const QList<QRect> both{left, right};
    struct Case {
        const char *name;
        std::optional<QPoint> remembered;
        QList<QRect> screens;
        QPoint expected;
    };
    const Case cases[] = {
        {"first show: centred on the home screen", std::nullopt, both, {760, 150}},
        {"left on the home screen", QPoint(100, 80), both, {100, 80}},
        {"left on the second monitor", QPoint(2500, 200), both, {2500, 200}},
        {"hanging below the panel: pulled up", QPoint(100, 600), both, {100, 300}},
        {"hanging off the left edge: pulled in", QPoint(-150, 80), both, {0, 80}},
        {"mostly on the second monitor: moved fully onto it", QPoint(1800, 100), both, {1920, 100}},
        {"the second monitor was unplugged: centred", QPoint(2500, 200), {left}, {760, 150}},
        {"far off every screen: centred", QPoint(-5000, -5000), both, {760, 150}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeWindow(c.remembered, window, c.screens, left), c.expected) << c.name;
}

TEST(WindowPlacement, AWindowTallerThanTheScreenKeepsItsTopOnIt)
{
    const QRect small(0, 0, 1024, 600);
    // The 740-high window cannot fit in 600 rows, so y is clamped to 0 and the top edge, with the
    // title bar, stays visible; centred x is (1024 - 400) / 2 = 312.
    EXPECT_EQ(placeWindow(QPoint(300, 200), QSize(400, 740), {small}, small), QPoint(300, 0));
    EXPECT_EQ(placeWindow(std::nullopt, QSize(400, 740), {small}, small), QPoint(312, 0));
}
