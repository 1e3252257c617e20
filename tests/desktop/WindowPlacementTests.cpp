/*
 * Checks, with plain rectangles and no display, where a window is put: moved the least distance
 * that brings it inside an area, sent to the area's corner if it does not fit, or centred again in
 * the work area. An empty area leaves the window where it is. The last test covers a component
 * that is not on the desktop.
 */
#include "desktop/WindowPlacement.h"

#include <gtest/gtest.h>

using quillstrand::desktop::placeInsideArea;

namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<int>;

// A window's bounds, the area it goes in, and the place it should take there.
struct Case
{
    const char* what;
    R window;
    R area;
    P expected;
};
} // namespace

TEST (WindowPlacement, MovesAWindowInsideTheUserAreaOrToItsCornerWhenItDoesNotFit)
{
    const R screen (0, 0, 1920, 1080);
    const R belowPanel (0, 32, 1920, 1048);      // a panel along the top edge
    const R secondDisplay (1920, 0, 1280, 1024); // right of the first one
    // The far edges set the limit: on the second display x is 1920 + 1280 - 1040 = 2160 and y is
    // 1024 - 635 = 389. A window too large in one direction takes the corner in both, so the one
    // 1100 high loses its x of 300 as well.
    const Case cases[] = {
        { "inside stays", { 400, 200, 1040, 635 }, screen, { 400, 200 } },
        { "grown from the middle to 150 %", { 440, 222, 1562, 936 }, screen, { 358, 144 } },
        { "past the right edge only", { 1000, 100, 1040, 635 }, screen, { 880, 100 } },
        { "past the left and top edges", { -50, -20, 1040, 635 }, screen, { 0, 0 } },
        { "as large as the area", { 5, 5, 1920, 1080 }, screen, { 0, 0 } },
        { "under a panel", { 100, 10, 1040, 635 }, belowPanel, { 100, 32 } },
        { "growing under a panel", { 100, 500, 1562, 1040 }, belowPanel, { 100, 40 } },
        { "taller than the area", { 300, 100, 1040, 1100 }, belowPanel, { 0, 32 } },
        { "wider than the area", { 300, 100, 2080, 900 }, screen, { 0, 0 } },
        { "on a second display", { 2500, 600, 1040, 635 }, secondDisplay, { 2160, 389 } },
        { "no area known", { 3000, 2000, 1040, 635 }, R(), { 3000, 2000 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (placeInsideArea (c.window, c.area), c.expected) << c.what;
}

TEST (WindowPlacement, CentresANewWindowInTheWorkAreaWhereTheFrameworkCentredItOnTheMonitor)
{
    const R monitor (0, 0, 1366, 768);
    const R twoPanels (0, 36, 1366, 670); // 36 px above, 62 px below
    // Halves round up: (768 - 643) / 2 = 62.5 gives 63 on the monitor, and 36 + (670 - 643) / 2 =
    // 49.5 gives 50 between the panels. Being centred in one direction is not enough, so x = 100
    // with y = 63 stays.
    const Case cases[] = {
        { "centred on the monitor", { 162, 63, 1042, 643 }, twoPanels, { 162, 50 } },
        { "odd sizes as the framework rounds", { 163, 64, 1041, 641 }, twoPanels, { 163, 51 } },
        { "no panels", { 162, 63, 1042, 643 }, monitor, { 162, 63 } },
        { "a place it was given stays", { 100, 63, 1042, 643 }, twoPanels, { 100, 63 } },
        { "taller than the work area goes to its top", { 162, 28, 1042, 712 }, twoPanels, { 0, 36 } },
        { "no area known", { 162, 62, 1042, 643 }, R(), { 162, 62 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (quillstrand::desktop::centredInWorkArea (c.window, monitor, c.area), c.expected) << c.what;
}

TEST (WindowPlacement, LeavesAComponentThatIsNoDesktopWindowAlone)
{
    juce::Component component;
    // Never added to the desktop, and placed far out so that a move would show.
    component.setBounds (5000, 5000, 100, 100);
    EXPECT_FALSE (quillstrand::desktop::keepWindowInsideDisplay (component));
    EXPECT_EQ (component.getPosition(), juce::Point<int> (5000, 5000));
}
