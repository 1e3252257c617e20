/*
 * Checks the level meter and the tube display mostly by painting them and reading single pixels.
 * Meter rows are worked out from the dB scale and the component's height, so changing either moves
 * the expected positions. The tube is painted unpowered and powered to separate its glow from the
 * frame that stays.
 */
#include "editor/LevelMeter.h"
#include "editor/TubeDisplay.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using widgettest::near;

TEST (LevelMeter, DbMapping)
{
    struct Case { float linear, db; };
    // Halving the level gives 20 log10 (0.5) = -6.02 dB. The tiny positive level is held at -100,
    // while zero, negative and NaN input give -120.
    for (const auto& c : { Case { 1.0f, 0.0f }, Case { 0.5f, -6.0206f }, Case { 1e-6f, -100.0f }, Case { 0.0f, -120.0f },
                           Case { -1.0f, -120.0f }, Case { std::nanf (""), -120.0f } })
        EXPECT_NEAR (LevelMeter::toDb (c.linear), c.db, 1e-3f) << c.linear;
}

namespace
{
// 30 x 132 on -60..+6 dB: 2 pixels per dB, 0 dB at y = 12.
struct LevelMeterPaint : ::testing::Test
{
    LevelMeterPaint() { meter.setSize (30, 132); }
    LevelMeter meter;
    const juce::Colour background { 0xff141417 };
};
} // namespace

TEST_F (LevelMeterPaint, SilenceDrawsNoBarAndNoPeak)
{
    const auto image = widgettest::paint (meter);
    // These rows stand for +4.5, -29 and -56.5 dB, so a stray bar or peak line of some height
    // would cross one.
    for (int y : { 3, 70, 125 })
        EXPECT_TRUE (near (image.getPixelAt (15, y), background)) << y;
}

TEST_F (LevelMeterPaint, LevelAboveTheScaleFillsToTheTop)
{
    // This is 6 dB past the top of the scale, so the bar has to stop at the upper edge.
    meter.level = 4.0f; // +12 dB
    const auto image = widgettest::paint (meter);
    EXPECT_TRUE (near (image.getPixelAt (15, 3), juce::Colour (0xffff6b6b), 30));
    EXPECT_TRUE (near (image.getPixelAt (15, 128), juce::Colour (0xff7be29a), 30));
}

TEST_F (LevelMeterPaint, PeakLineColourFollowsItsLevel)
{
    struct Case { float db; juce::Colour colour; };
    for (const auto& c : { Case { -2.0f, juce::Colour (0xffff6b6b) }, Case { -6.0f, juce::Colour (0xfff5c57a) },
                           Case { -20.0f, juce::Colour (0xff7be29a) } })
    {
        meter.peak = std::pow (10.0f, c.db / 20.0f);
        // For -6 dB: 132 - 54 * 2 = 24, less 1 is row 23. The level stays silent, so no bar lies
        // beneath the line.
        const int row = (int) (132.0f - (c.db + 60.0f) * 2.0f) - 1; // the line's upper row
        EXPECT_TRUE (near (widgettest::paint (meter).getPixelAt (3, row), c.colour)) << c.db;
    }
}

TEST_F (LevelMeterPaint, MarksFollowTheScaleAndNumbersNeedWidth)
{
    const auto hasNumberNear = [this] (const juce::Image& image, int row) {
        // The mark's own row is skipped, as its line would pass for a number. For row 12 the scan
        // covers 7 to 16 without 12.
        for (int y = row - 5; y < row + 5; ++y)
            for (int x = 0; x < image.getWidth() && y != row; ++x)
                if (! near (image.getPixelAt (x, y), background, 8))
                    return true;
        return false;
    };

    EXPECT_TRUE (hasNumberNear (widgettest::paint (meter), 12));
    meter.setSize (23, 132);
    EXPECT_FALSE (hasNumberNear (widgettest::paint (meter), 12));

    // -20..+6 dB over 104 pixels (4 per dB): 0, -6 and -12 only.
    meter.minDb = -20.0f;
    meter.setSize (23, 104);
    const auto image = widgettest::paint (meter);
    std::vector<int> markRows;
    for (int row = 2; row < 102; ++row)
        if (! near (image.getPixelAt (10, row), background, 2))
            markRows.push_back (row);
    // 0 dB lies 6 dB below the top, at 6 * 4 = 24, and the others follow 24 rows apart. Row 96,
    // for -18, is scanned too and must stay blank.
    EXPECT_EQ (markRows, (std::vector<int> { 24, 48, 72 }));
}

TEST (TubeDisplay, GlowsOnlyWhilePowered)
{
    TubeDisplay tube;
    tube.setSize (52, 40);
    tube.glow = 1.0f;
    // Both start true, so the call has to clear them; clicks then pass through to what lies
    // beneath.
    bool self = true, children = true;
    tube.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // An empty spot inside the 42 x 24 box at (5, 8).
    EXPECT_EQ (widgettest::paint (tube).getPixelAt (24, 13).getAlpha(), 0);

    tube.powered = true;
    const auto lit = widgettest::paint (tube).getPixelAt (24, 13);
    EXPECT_NEAR (lit.getFloatAlpha(), 0.13f, 0.01f);
    // Strength and hue are checked apart: alpha above, then the colour made opaque.
    EXPECT_TRUE (near (lit.withAlpha (1.0f), juce::Colour (0xffff7a1e), 4));

    // The frame is drawn either way.
    tube.powered = false;
    // This point is on the box's top edge, halfway along it.
    const auto frame = widgettest::paint (tube).getPixelAt (26, 8);
    EXPECT_GT (frame.getFloatAlpha(), 0.5f);
    EXPECT_TRUE (near (frame.withAlpha (1.0f), juce::Colour (0xff9fb0c8), 8));
}
