#include "desktop/DesktopWorkArea.h"

#include <gtest/gtest.h>

using quillstrand::desktop::workAreaWithin;

TEST (DesktopWorkArea, IsTheMonitorWithinTheAnnouncedAreaOrTheWholeMonitor)
{
    using R = juce::Rectangle<int>;
    const R first (0, 0, 1366, 768);
    const R second (1366, 0, 1920, 1080); // right of the first one
    struct Case
    {
        const char* what;
        R monitor;
        std::optional<R> announced;
        R expected;
    };
    // The expected area is the overlap of the two rectangles, and an empty overlap falls back to
    // the whole monitor. An area 3286 wide and 742 high leaves the second monitor x 1366 to 3286
    // and 742 rows; one ending at x 1366 only touches it, so all 1080 rows stay.
    const Case cases[] = {
        { "a taskbar along the bottom", first, R (0, 0, 1366, 742), R (0, 0, 1366, 742) },
        { "a panel along the top", first, R (0, 24, 1366, 744), R (0, 24, 1366, 744) },
        { "none announced", first, std::nullopt, first },
        { "one area over both monitors, the first's taskbar cutting both", second, R (0, 0, 3286, 742),
          R (1366, 0, 1920, 742) },
        { "an area missing the monitor", second, R (0, 0, 1366, 742), second },
        { "an empty area", first, R(), first },
    };
    for (const auto& c : cases)
        EXPECT_EQ (workAreaWithin (c.monitor, c.announced), c.expected) << c.what;
}

TEST (DesktopWorkArea, AnAnnouncementStoodInForHoldsUntilItGoes)
{
    juce::Displays::Display display {};
    // Both areas are the same, so a height of 574 below can come only from the announcement stood
    // in.
    display.totalArea = display.userArea = { 0, 0, 1024, 600 };
    const auto before = quillstrand::desktop::workAreaOf (display);
    {
        const quillstrand::desktop::ScopedWorkAreaAnnouncement taskbar (juce::Rectangle<int> (0, 0, 1024, 574));
        EXPECT_EQ (quillstrand::desktop::workAreaOf (display), juce::Rectangle<int> (0, 0, 1024, 574));
        const quillstrand::desktop::ScopedWorkAreaAnnouncement none (std::nullopt);
        EXPECT_EQ (quillstrand::desktop::workAreaOf (display), display.userArea);
    }
    EXPECT_EQ (quillstrand::desktop::workAreaOf (display), before);
}

TEST (DesktopWorkArea, IsEachMonitorLessTheRoomItsDocksKeepWhereNoAreaIsAnnounced)
{
    using R = juce::Rectangle<int>;
    using quillstrand::desktop::DockStrut;
    const juce::Point<int> one (1366, 768), two (3286, 1080); // the second: 1366x768 left of 1920x1080
    const R first (0, 0, 1366, 768), second (1366, 0, 1920, 1080);
    // Twelve values are the depths at left, right, top and bottom, then a first and last pixel for
    // each edge; four are the depths alone. The dereference needs one of these two lengths.
    const auto partial = [] (std::vector<long> items, juce::Point<int> screen) { return *DockStrut::fromProperty (items, screen); };
    // A bar 20 pixels high along the bottom of the first monitor only, on either screen.
    const auto barOnOne = partial ({ 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 1365 }, one);
    // Depth counts from the edge of the whole screen, not of the monitor: 1080 - 332 = 748, which
    // leaves 20 of the first monitor's 768 rows to the bar.
    const auto barOnFirst = partial ({ 0, 0, 0, 332, 0, 0, 0, 0, 0, 0, 0, 1365 }, two);
    struct Case
    {
        const char* what;
        R monitor;
        juce::Point<int> screen;
        std::vector<DockStrut> struts;
        R expected;
    };
    // An old-style strut of 30 on the 1080 high screen starts at row 1050, below the first
    // monitor's last row 767, so only the second monitor loses room.
    const Case cases[] = {
        { "a bar along the bottom", first, one, { barOnOne }, R (0, 0, 1366, 748) },
        { "none", first, one, {}, first },
        { "the bar on the first monitor, the first", first, two, { barOnFirst }, R (0, 0, 1366, 748) },
        { "the bar on the first monitor, the second", second, two, { barOnFirst }, second },
        { "a panel along the top of the second", second, two,
          { partial ({ 0, 0, 24, 0, 0, 0, 0, 0, 1366, 3285, 0, 0 }, two) }, R (1366, 24, 1920, 1056) },
        { "docks left and right", first, one,
          { partial ({ 48, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0 }, one), partial ({ 0, 60, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0 }, one) },
          R (48, 0, 1258, 768) },
        { "two bars along one edge: the deeper counts", first, one,
          { barOnOne, partial ({ 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 700 }, one) }, R (0, 0, 1366, 738) },
        { "an old-style strut covers its whole edge", second, two, { partial ({ 0, 0, 0, 30 }, two) },
          R (1366, 0, 1920, 1050) },
        { "an old-style strut short of the smaller monitor", first, two, { partial ({ 0, 0, 0, 30 }, two) }, first },
        { "a dock as large as the monitor leaves it whole", first, one,
          { partial ({ 0, 0, 0, 768, 0, 0, 0, 0, 0, 0, 0, 1365 }, one) }, first },
    };
    for (const auto& c : cases)
        EXPECT_EQ (quillstrand::desktop::workAreaFromStruts (c.monitor, c.screen, c.struts), c.expected) << c.what;

    EXPECT_FALSE (DockStrut::fromProperty ({ 1, 2, 3 }, one)) << "neither form";
}
