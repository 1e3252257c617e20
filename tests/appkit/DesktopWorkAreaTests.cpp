/*
 * Checks that a monitor's work area is its overlap with the announced area, or the whole monitor
 * where they share nothing. The first test passes both in; the second replaces the announcement
 * workAreaOf goes by, for a scope.
 */
#include "appkit/DesktopWorkArea.h"

#include <gtest/gtest.h>

using quillstrand::appkit::workAreaWithin;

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
    // The area over both monitors is 1366 + 1920 = 3286 wide; cut to the second it runs from x
    // 1366 to 3286 and y 0 to 742. The area ending at x 1366 only touches that monitor.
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
    display.totalArea = display.userArea = { 0, 0, 1024, 600 };
    // Depends on the desktop running the test, so it is noted instead of assumed.
    const auto before = quillstrand::appkit::workAreaOf (display);
    {
        const quillstrand::appkit::ScopedWorkAreaAnnouncement taskbar (juce::Rectangle<int> (0, 0, 1024, 574));
        EXPECT_EQ (quillstrand::appkit::workAreaOf (display), juce::Rectangle<int> (0, 0, 1024, 574));
        // Covers the taskbar still in scope, and goes first, being declared last.
        const quillstrand::appkit::ScopedWorkAreaAnnouncement none (std::nullopt);
        EXPECT_EQ (quillstrand::appkit::workAreaOf (display), display.userArea);
    }
    EXPECT_EQ (quillstrand::appkit::workAreaOf (display), before);
}
