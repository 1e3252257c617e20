#include <gtest/gtest.h>

#include "appkit/ClipboardSeam.h"
#include "appkit/LoadPanel.h"
#include "appkit/PerfBadge.h"
#include "support/Painting.h"

#include <cmath>
#include <limits>

using namespace quillstrand::appkit;
using namespace testing_support;

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

LoadPanel::Config productConfig()
{
    LoadPanel::Config config;
    config.title = "Halvorne";
    config.stageNames = { "CAB I", "CAB II", "POWER AMP", "CHORUS", "DELAY", "REVERB", "OTHER" };
    return config;
}

// Stats with known values: stage i has mean 10 i + 0.25 and worst 20 i + 0.4.
void fill (LoadStats& stats)
{
    // prepare supplies the 48.0 kHz and block 256 of the report's first line. The loop then runs
    // one step past the chain stages, because the slot after the last stage holds the total: i = 7
    // gives a mean of 70.25 and a worst of 140.4.
    stats.prepare (48000.0, 256);
    for (int i = 0; i <= LoadStats::numChainStages; ++i)
    {
        stats.mean[i].store (10.0f * (float) i + 0.25f, relaxed);
        stats.worst[i].store (20.0f * (float) i + 0.4f, relaxed);
    }
    stats.overruns.store (3, relaxed);
    for (int i = 0; i < LoadStats::kHistoryLength; ++i)
        stats.loadHistory[i].store (40.0f, relaxed);
}

juce::Image historyStrip (const juce::Image& panel)
{
    // The history: x 12 .. 328, y 30 .. 100 (after the 24 px heading).
    return panel.getClippedImage ({ 12, 30, 316, 70 });
}
} // namespace

TEST (LoadPanel, ReportListsEveryStageTheTotalAndOverruns)
{
    LoadStats stats;
    fill (stats);

    const auto report = LoadPanel::reportText (stats, productConfig());
    // Means are printed with one decimal and worsts as whole percents: stage 1 has 10.25 and 20.4,
    // which appear as 10.2% and 20%.
    const juce::String expected =
        "Halvorne DSP report  |  48.0 kHz  |  block 256\n"
        "STAGE          MEAN    WORST\n"
        "CAB I          0.2%       0%\n"
        "CAB II        10.2%      20%\n"
        "POWER AMP     20.2%      40%\n"
        "CHORUS        30.2%      60%\n"
        "DELAY         40.2%      80%\n"
        "REVERB        50.2%     100%\n"
        "OTHER         60.2%     120%\n"
        "TOTAL         70.2%     140%\n"
        "OVERRUNS 3\n";
    EXPECT_EQ (report, expected);

    // Fewer names than stages: the extra rows are unnamed; the total keeps its label.
    auto config = productConfig();
    config.stageNames = { "CAB I" };
    const auto lines = juce::StringArray::fromLines (LoadPanel::reportText (stats, config));
    EXPECT_TRUE (lines[3].startsWith ("           ")) << lines[3];
    EXPECT_TRUE (lines[9].startsWith ("TOTAL")) << lines[9];
}

TEST (LoadPanel, ResetClearsPeaksAndHistoryAndCopyPutsTheReportOnTheClipboard)
{
    LoadStats stats;
    fill (stats);
    LoadPanel panel (stats, productConfig());
    EXPECT_EQ (panel.getWidth(), 340);
    EXPECT_EQ (panel.getHeight(), 24 * 7 + 192);

    MemoryClipboard clipboard;
    // While this object lives, copies go to the memory clipboard, so the test neither depends on
    // the desktop's clipboard nor changes it.
    ScopedClipboardOverride useMemory (clipboard);

    panel.mouseDown (widgettest::event (panel, { panel.copyButtonBounds().getCentre().toFloat() }));
    EXPECT_EQ (clipboard.content, LoadPanel::reportText (stats, productConfig()));
    EXPECT_EQ (panel.getCopiedTicks(), LoadPanel::copiedTickCount);

    // A second COPY 10 ticks later holds "COPIED" for 24 ticks from then.
    for (int i = 0; i < 10; ++i)
        panel.tick();
    // The second click must restart the count. If it did not, 14 ticks would be left here and the
    // 23 below would use them up, instead of leaving 1.
    panel.mouseDown (widgettest::event (panel, { panel.copyButtonBounds().getCentre().toFloat() }));
    for (int i = 0; i < 23; ++i)
        panel.tick();
    EXPECT_EQ (panel.getCopiedTicks(), 1);
    panel.tick();
    // The tick before this one brings the count to 0; this extra one shows that it stops there and
    // does not go negative.
    panel.tick();
    EXPECT_EQ (panel.getCopiedTicks(), 0);

    panel.mouseDown (widgettest::event (panel, { panel.resetButtonBounds().getCentre().toFloat() }));
    // The bound is inclusive: the array has one slot more than the largest number of stages.
    for (int i = 0; i <= LoadStats::kMaxStages; ++i)
        EXPECT_EQ (stats.worst[i].load(), 0.0f) << i;
    EXPECT_EQ (stats.overruns.load(), 0);
    for (auto& h : stats.loadHistory)
        EXPECT_EQ (h.load(), 0.0f);
    EXPECT_FLOAT_EQ (stats.mean[2].load(), 20.25f); // means are not the panel's to clear

    // Elsewhere nothing happens.
    stats.overruns.store (5);
    // This point lies in the history area (x 12 to 328, y 30 to 100), away from both buttons.
    panel.mouseDown (widgettest::event (panel, { { 170.0f, 60.0f } }));
    EXPECT_EQ (stats.overruns.load(), 5);
    EXPECT_EQ (clipboard.copies, 2);
}

TEST (LoadPanel, HistoryBarsScaleTo150PercentAndTurnToAlarmAbove100)
{
    LoadStats stats;
    stats.prepare (48000.0, 256);
    auto config = productConfig();
    LoadPanel panel (stats, config);

    // Newest entry at index 5: oldest-first order puts index 6 at the left edge.
    stats.historyIndex.store (5);
    stats.loadHistory[6].store (150.0f); // first bar: full height, alarm
    stats.loadHistory[7].store (100.5f); // second: alarm colour
    stats.loadHistory[8].store (0.01f);  // third: not drawn
    // 60 of 150 percent is 0.4 of the 70 px strip, a bar 28 px high. The samples at 27 and 29 px
    // from the bottom lie on either side of its top.
    stats.loadHistory[9].store (60.0f);  // fourth: 40 % of the height, bar colour

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = paintComponent (panel, scale);
        const float bar = 316.0f / 120.0f;
        // Gives the pixel at the middle of bar i, a given height above the strip's lower edge at y
        // = 100. For bar 3 and 27 px at scale 1, x is 12 + 2.633 * 3.5 = 21.2 and y is 73, so
        // pixel (21, 73).
        auto at = [&] (int i, float yFromBottom)
        {
            return image.getPixelAt ((int) std::floor ((12.0f + bar * ((float) i + 0.5f)) * scale),
                                     (int) std::floor ((100.0f - yFromBottom) * scale));
        };

        EXPECT_TRUE (widgettest::near (at (0, 69.5f), config.alarm, 8)) << scale;  // reaches the top
        EXPECT_TRUE (widgettest::near (at (1, 2.0f), config.alarm, 8)) << scale;
        EXPECT_TRUE (widgettest::near (at (2, 1.0f), config.historyBackground, 2)) << scale;
        EXPECT_TRUE (widgettest::near (at (3, 27.0f), config.historyBackground.overlaidWith (config.historyBar.withAlpha (0.75f)), 8)) << scale;
        EXPECT_TRUE (widgettest::near (at (3, 29.0f), config.historyBackground, 2)) << scale;
    }
}

TEST (LoadPanel, GarbageStatisticsPaintWithoutHarm)
{
    LoadStats stats;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities have no integer value and 3.0e38 is far outside the range of int, so
    // an unchecked conversion to a pixel position or a printed number would be undefined.
    const float values[] = { nan, inf, -inf, 3.0e38f, -3.0e38f };
    for (int i = 0; i < LoadStats::kHistoryLength; ++i)
        stats.loadHistory[i].store (values[i % 5]);
    for (int i = 0; i <= LoadStats::kMaxStages; ++i)
    {
        stats.mean[i].store (values[i % 5]);
        // The shift by one pairs different bad values in a row: stage 0 has a NaN mean and an
        // infinite worst.
        stats.worst[i].store (values[(i + 1) % 5]);
    }
    // Stored directly, because prepare and addBlock would not produce such a state. A negative
    // index must still be brought into the ring before it is used.
    stats.historyIndex.store (-7);
    stats.sampleRate.store (std::numeric_limits<double>::infinity());

    LoadPanel panel (stats, {});
    for (float scale : { 1.0f, 2.0f })
        paintComponent (panel, scale);
    EXPECT_FALSE (LoadPanel::reportText (stats, {}).isEmpty());

    // A corrupt stage count never reaches past the arrays.
    stats.stageCount.store (1000);
    // A new panel is built because the height under test is worked out from the stage count stored
    // just before.
    LoadPanel wide (stats, {});
    EXPECT_EQ (wide.getHeight(), 24 * LoadStats::kMaxStages + 192);
    paintComponent (wide);
    // The five lines besides the stages are the two headings, the total, the overruns and the
    // empty string that fromLines adds after the final newline.
    EXPECT_EQ (juce::StringArray::fromLines (LoadPanel::reportText (stats, {})).size(), LoadStats::kMaxStages + 5);
}

TEST (LoadPanel, PaintsRowsButtonsAndAScreenshot)
{
    LoadStats stats;
    fill (stats);
    for (int i = 0; i < LoadStats::kHistoryLength; ++i)
        stats.loadHistory[i].store (30.0f + 25.0f * std::sin ((float) i * 0.2f) + (i == 90 ? 80.0f : 0.0f));
    // With the newest entry in the last slot, drawing order equals storage order, so the wave runs
    // unbroken from left to right.
    stats.historyIndex.store (119);

    LoadPanel panel (stats, productConfig());
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = paintComponent (panel, scale);
        const auto reset = panel.resetButtonBounds();
        // The panel is 24 * 7 + 192 = 360 px high. A 26 px button with 6 px below it starts at y =
        // 328.
        EXPECT_EQ (reset, juce::Rectangle<int> (12, 360 - 6 - 26, 90, 26));
        EXPECT_EQ (panel.copyButtonBounds(), juce::Rectangle<int> (340 - 12 - 90, 328, 90, 26));
        EXPECT_EQ (pixelAt (image, 20.0f, (float) reset.getCentreY() - 8.0f, scale), juce::Colour (0xff191926)) << scale;
        saveScreenshot (image, scale == 1.0f ? "load-panel" : "load-panel@2x", juce::Colour (0xff1e1e24));
    }
}

TEST (PerfBadge, ColourStepsAtFiftyAndEighty)
{
    struct Case
    {
        float load;
        juce::uint32 colour;
    };
    // Each step includes its lower bound: 49.99 is still grey, while exactly 50 is amber and
    // exactly 80 is red.
    for (auto c : { Case { 0.0f, 0xff70707a }, Case { 49.99f, 0xff70707a }, Case { 50.0f, 0xffe0b020 },
                    Case { 79.9f, 0xffe0b020 }, Case { 80.0f, 0xffe06060 }, Case { 400.0f, 0xffe06060 } })
        EXPECT_EQ (PerfBadge::loadColour (c.load), juce::Colour (c.colour)) << c.load;

    PerfBadge badge ({});
    badge.latencySamples = 31;
    badge.load = 12.34f;
    EXPECT_EQ (badge.readoutText(), "31 smp  12.3%");

    badge.setSize (120, 20);
    badge.load = 55.0f;
    EXPECT_EQ (strongestPixel (paintComponent (badge)), juce::Colour (0xffe0b020));
    EXPECT_GT (inkBounds (paintComponent (badge)).getRight(), 110); // right-justified
}

TEST (PerfBadge, ClickCallsTheHandlerAndItsOwnPanelReadsTheBadge)
{
    PerfBadge::StageConfig config;
    config.rows = { { "CAB", juce::Colours::orange }, { "AMP", juce::Colours::red } };
    PerfBadge badge (config);
    badge.setSize (100, 20);

    int clicks = 0;
    badge.onClick = [&] { ++clicks; };
    // Pressed at x = 50 inside the badge but released at x = 150, beyond its width of 100: this
    // must not count as a click.
    badge.mouseUp (widgettest::event (badge, { { 150.0f, 10.0f }, {}, 1, true, { 50.0f, 10.0f } }));
    EXPECT_EQ (clicks, 0);
    badge.mouseUp (widgettest::event (badge, { { 50.0f, 10.0f } }));
    EXPECT_EQ (clicks, 1);

    auto panel = std::make_unique<PerfBadge::Panel> (badge);
    EXPECT_EQ (panel->getHeight(), 20 * 2 + 98);
    EXPECT_EQ (panel->getWidth(), 236);
    EXPECT_TRUE (panel->latencyText().endsWith ("0.00 ms  (zero)")) << panel->latencyText();

    badge.latencySamples = 31;
    badge.latencyMs = 0.6458f;
    // The text is read from the badge at the moment of the call, so the same panel now shows the
    // new values. 0.6458 ms is rounded to 0.65, and a latency above zero changes the ending from
    // (zero) to (PDC).
    EXPECT_EQ (panel->latencyText(), juce::String::fromUTF8 ("Latency 31 smp  \xc2\xb7  0.65 ms  (PDC)"));
    paintComponent (*panel); // one stage value is missing: drawn as 0

    // Without its badge the panel reads zeros.
    {
        PerfBadge shortLived (config);
        shortLived.latencySamples = 64;
        // The panel outlives this badge, which is destroyed at the closing brace. The 64 samples
        // make the check below meaningful: a value kept from the badge would not end in (zero).
        panel = std::make_unique<PerfBadge::Panel> (shortLived);
    }
    EXPECT_TRUE (panel->latencyText().endsWith ("(zero)"));
    paintComponent (*panel);
}
