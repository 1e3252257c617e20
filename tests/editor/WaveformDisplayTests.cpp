#include "editor/WaveformDisplay.h"

#include "editor/WidgetTestSupport.h"
#include "support/AudioFileBytes.h"
#include "support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>

using Kind = WaveformDisplay::HitKind;

namespace
{
// An IR that is silent for onsetMs, then a decaying click.
juce::AudioBuffer<float> clickIr (int channels, double rate, double lengthMs, double onsetMs)
{
    const int onset = (int) (rate * onsetMs / 1000.0);
    return testBuffer (channels, (int) (rate * lengthMs / 1000.0), [onset] (int, int i) {
        return i < onset ? 0.0f : 0.8f * std::exp (-0.01f * (float) (i - onset));
    });
}

void load (WaveformDisplay& d, const juce::MemoryBlock& bytes)
{
    d.loadFromMemory (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (WaveformDisplay, ReadsPeaksHeadTrimAndFacts)
{
    WaveformDisplay d;
    load (d, wavBytes (clickIr (1, 48000.0, 250.0, 10.0), 48000.0, 24));

    ASSERT_EQ (d.peaks.size(), (size_t) WaveformDisplay::kPeakCount);
    EXPECT_FLOAT_EQ (*std::max_element (d.peaks.begin(), d.peaks.end()), 1.0f);
    EXPECT_EQ (d.peaks.front(), 0.0f);
    EXPECT_EQ (d.infoText, "250ms  |  48.0kHz  |  24-bit  |  mono");
    EXPECT_DOUBLE_EQ (d.lengthMs, 250.0);
    EXPECT_NEAR (d.headMs, 9.8, 0.05);                   // onset less 0.2 ms
    EXPECT_NEAR (d.headFraction, 9.8 / 250.0, 0.001);
    EXPECT_EQ (d.trimFraction, 1.0f);

    struct Case { int channels; const char* text; };
    for (const auto& c : { Case { 2, "stereo" }, Case { 6, "6ch" } })
    {
        load (d, wavBytes (clickIr (c.channels, 44100.0, 20.0, 0.0), 44100.0, 16));
        EXPECT_TRUE (d.infoText.endsWith (c.text)) << d.infoText;
        EXPECT_EQ (d.headFraction, 0.0f) << "an IR that starts at once has no head";
    }
}

TEST (WaveformDisplay, DecodesNoMoreThanASlotWouldTake)
{
    WaveformDisplay d;

    // 25 s are shown as 20 s.
    load (d, wavBytes (clickIr (1, 8000.0, 25000.0, 0.0), 8000.0, 16));
    EXPECT_DOUBLE_EQ (d.lengthMs, 20000.0);

    // Eight channels at 48 kHz stop at the slots' 4 MiB of float samples: 131040 frames.
    load (d, wavBytes (clickIr (8, 48000.0, 3000.0, 0.0), 48000.0, 16));
    EXPECT_NEAR (d.lengthMs, 131040.0 / 48.0, 1e-6);

    // A header that promises more samples than the bytes hold shows no IR.
    auto bytes = wavBytes (clickIr (1, 48000.0, 100.0, 0.0), 48000.0, 16);
    bytes.setSize (bytes.getSize() / 2);
    load (d, bytes);
    EXPECT_TRUE (d.peaks.empty());
    EXPECT_TRUE (d.infoText.isEmpty());
}

TEST (WaveformDisplay, RefusesHostileHeadersBeforeReadingAnySample)
{
    // Frames wider than the framework's read buffer would make its reader loop forever, and
    // a very wide extensible WAV reaches undefined behaviour in its channel layout.
    const juce::MemoryBlock hostile[] = {
        testfiles::aiff ({ .channels = 1441, .bits = 32, .claimedFrames = 1, .dataBytes = 5764 }),
        testfiles::wav ({ .channels = 1441, .bits = 32, .dataBytes = 5764 }),
        testfiles::wav ({ .formatTag = 0xfffe, .channels = 200, .bits = 16, .channelMask = 3, .dataBytes = 400 }),
    };
    for (const auto& bytes : hostile)
    {
        WaveformDisplay d;
        load (d, wavBytes (clickIr (1, 48000.0, 50.0, 0.0), 48000.0, 16));
        load (d, bytes);
        EXPECT_TRUE (d.peaks.empty());
        EXPECT_TRUE (d.infoText.isEmpty());
    }
}

TEST (WaveformDisplay, OpensOnlyPlainIrFiles)
{
    WaveformDisplay d;
    load (d, wavBytes (clickIr (1, 48000.0, 50.0, 0.0), 48000.0, 16));
    ASSERT_FALSE (d.peaks.empty());

    d.loadFromFile (juce::File ("/dev/zero"));
    EXPECT_TRUE (d.peaks.empty());

    const auto folder = juce::File::createTempFile ("waveform-display");
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("ir.wav");
    const auto bytes = wavBytes (clickIr (1, 48000.0, 50.0, 0.0), 48000.0, 16);
    wav.replaceWithData (bytes.getData(), bytes.getSize());
    const auto renamed = folder.getChildFile ("ir.txt");
    wav.copyFileTo (renamed);

    d.loadFromFile (wav);
    EXPECT_FALSE (d.peaks.empty());
    d.loadFromFile (renamed);
    EXPECT_TRUE (d.peaks.empty());
    folder.deleteRecursively();
}

namespace
{
// 400 x 200 with a flat IR picture; the filters are hit-tested where they stand.
struct Display : ::testing::Test
{
    Display()
    {
        d.setSize (400, 200);
        d.peaks.assign (WaveformDisplay::kPeakCount, 0.5f);
        d.lengthMs = 1000.0;
        d.trimEditable = true;
        d.trimOn = true;
        d.onTrimChange = [this] (float f) { trims.push_back (f); };
        d.onHpfChange = [this] (bool, float f) { hpf.push_back (f); };
        d.onHpfSlopeChange = [this] (int s) { hpfSlopes.push_back (s); };
        d.onLpfChange = [this] (bool, float f) { lpf.push_back (f); };
        d.onResetFilter = [this] (bool high, bool slope) { resets.push_back ({ high, slope }); };
    }
    ~Display() override { juce::ModifierKeys::currentModifiers = {}; }

    void showFilters (float hpfX, float lpfX)
    {
        d.filtersShown = d.hpfOn = d.lpfOn = true;
        d.hpfMin = d.lpfMin = 20.0f;
        d.hpfMax = d.lpfMax = 20000.0f;
        d.hpfFreq = d.xToFrequency (hpfX);
        d.lpfFreq = d.xToFrequency (lpfX);
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        d.mouseDown (widgettest::event (d, { at, mods }));
    }
    void drag (juce::Point<float> to) { d.mouseDrag (widgettest::event (d, { to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1, true })); }

    WaveformDisplay d;
    std::vector<float> trims, hpf, lpf;
    std::vector<int> hpfSlopes;
    std::vector<std::pair<bool, bool>> resets;
};
} // namespace

TEST_F (Display, TrimDragSnapsToRoundTimesUnlessCommandIsHeld)
{
    struct Case { float lengthMs, x; bool command; float fraction; };
    const Case cases[] = {
        { 1000.0f, 84.0f, false, 0.2f },     // 200 ms is 4 pixels away
        { 1000.0f, 88.0f, false, 0.22f },    // 8 pixels: too far to snap
        { 1000.0f, 84.0f, true, 0.21f },
        { 1000.0f, 1.0f, false, 0.02f },     // never below 2 %
        { 150.0f, 56.0f, false, 20.0f / 150.0f },
        { 150.0f, 264.0f, false, 100.0f / 150.0f },
        { 15.0f, 132.0f, false, 0.33f },     // too short to snap
    };
    for (const auto& c : cases)
    {
        d.trimFraction = 1.0f;
        d.lengthMs = c.lengthMs;
        juce::ModifierKeys::currentModifiers = c.command ? juce::ModifierKeys (juce::ModifierKeys::commandModifier)
                                                         : juce::ModifierKeys();
        press ({ c.x, 20.0f });
        EXPECT_NEAR (d.trimFraction, c.fraction, 1e-5f) << c.lengthMs << " " << c.x;
    }
    EXPECT_EQ (trims.size(), std::size (cases));

    // A move that lands on the same fraction sends nothing.
    drag ({ 132.0f, 30.0f });
    EXPECT_EQ (trims.size(), std::size (cases));
}

TEST_F (Display, HitTestingPrefersTheLowPassHandleAndTheHighPassLine)
{
    // Both cutoffs on one spot: every distance ties.
    showFilters (200.0f, 200.0f);
    const float handleY = d.slopeToY (1);
    EXPECT_EQ (d.hitKind ({ 205.0f, handleY }), Kind::LpfHandle);
    EXPECT_EQ (d.hitKind ({ 205.0f, 190.0f }), Kind::HpfLine);
    EXPECT_EQ (d.hitKind ({ 150.0f, 190.0f }), Kind::TrimZone);

    d.trimOn = false;
    EXPECT_EQ (d.hitKind ({ 150.0f, 190.0f }), Kind::None);
    d.filtersShown = false;
    EXPECT_EQ (d.hitKind ({ 205.0f, handleY }), Kind::None);
    d.filtersShown = true;
    d.peaks.clear();
    EXPECT_EQ (d.hitKind ({ 205.0f, handleY }), Kind::None);
}

TEST_F (Display, LineDragMovesTheCutoffAndKeepsTheSlopeUntilItMovesVertically)
{
    showFilters (100.0f, 350.0f);
    d.hpfMin = 30.0f;
    press ({ 100.0f, 190.0f }); // on the high-pass line, far below its handle
    ASSERT_EQ (d.dragKind, Kind::HpfLine);

    drag ({ 130.0f, 190.0f });
    ASSERT_EQ (hpf.size(), 1u);
    EXPECT_NEAR (hpf.back(), d.xToFrequency (130.0f), 0.01f);
    EXPECT_TRUE (hpfSlopes.empty());

    drag ({ 130.0f, 190.0f + 0.18f * 200.0f }); // one slope step down
    EXPECT_EQ (hpfSlopes, std::vector<int> { 2 });
    EXPECT_EQ (hpf.size(), 1u);

    drag ({ -50.0f, 190.0f });
    EXPECT_EQ (hpf.back(), 30.0f);
    d.mouseUp (widgettest::event (d, { { -50.0f, 190.0f } }));
    EXPECT_EQ (d.dragKind, Kind::None);

    d.lpfMax = 12000.0f;
    press ({ 350.0f, 190.0f });
    drag ({ 420.0f, 190.0f });
    EXPECT_EQ (lpf.back(), 12000.0f);
}

TEST_F (Display, AltClickAndDoubleClickAskForResets)
{
    showFilters (100.0f, 300.0f);
    const juce::ModifierKeys alt (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    press ({ 100.0f, 190.0f }, alt);                       // high-pass line: its cutoff
    EXPECT_EQ (d.dragKind, Kind::None);
    d.mouseDoubleClick (widgettest::event (d, { { 300.0f, d.slopeToY (1) } })); // low-pass handle: its slope
    press ({ 150.0f, 190.0f }, alt);                       // the trim zone: no reset

    const std::vector<std::pair<bool, bool>> expected { { true, false }, { false, true } };
    EXPECT_EQ (resets, expected);
}

TEST_F (Display, GridLinesStandWhereTheScalesPutThem)
{
    d.peaks.assign (WaveformDisplay::kPeakCount, 0.0f); // no envelope in the way
    d.trimOn = false;
    d.dbFloor = -60.0f;
    d.lengthMs = 150.0;
    const auto grid = widgettest::paint (d);

    // -12 dB of a -60 dB floor sits 0.8 x 0.46 h = 73.6 pixels above the centre (row 26.4).
    d.dbFloor = -12.0f;
    d.lengthMs = 15.0;
    const auto bare = widgettest::paint (d);
    EXPECT_NE (grid.getPixelAt (200, 26), bare.getPixelAt (200, 26));
    EXPECT_EQ (grid.getPixelAt (200, 40), bare.getPixelAt (200, 40));

    // 150 ms puts lines at 20, 50 and 100 ms; 15 ms puts none.
    for (const int x : { 53, 133, 266 })
        EXPECT_NE (grid.getPixelAt (x, 150), bare.getPixelAt (x, 150)) << x;
    EXPECT_EQ (grid.getPixelAt (90, 150), bare.getPixelAt (90, 150));

    d.peaks.clear();
    EXPECT_FALSE (widgettest::sameImage (bare, widgettest::paint (d)));
}

TEST_F (Display, GridLabelsOfALongIrDoNotRunIntoEachOther)
{
    // 5 s over 300 pixels puts the 20, 50, 100 and 200 ms lines at x 1, 3, 6 and 12:
    // "20" is labelled, and the next label with room is "500" at x 30.
    d.setSize (300, 200);
    d.peaks.assign (WaveformDisplay::kPeakCount, 0.0f);
    d.trimOn = false;
    d.lengthMs = 0.0;
    const auto bare = widgettest::paint (d);
    d.lengthMs = 5000.0;
    const auto grid = widgettest::paint (d);

    const auto labelInk = [&] (int fromX, int toX)
    {
        int ink = 0;
        for (int y = 1; y < 12; ++y)
            for (int x = fromX; x < toX; ++x)
                ink += grid.getPixelAt (x, y) != bare.getPixelAt (x, y) ? 1 : 0;
        return ink;
    };
    EXPECT_GT (labelInk (4, 12), 0);
    EXPECT_EQ (labelInk (14, 29), 0);
    EXPECT_GT (labelInk (32, 46), 0);
}

TEST_F (Display, HeadTrimHatchStaysInsideTheTrimmedRegion)
{
    d.peaks.assign (WaveformDisplay::kPeakCount, 0.0f); // no envelope in the way
    d.trimOn = false;
    d.headTrimOn = true;
    d.headMs = 50.0;
    const auto bare = widgettest::paint (d);

    d.headFraction = 0.05f; // 20 of 400 pixels
    const auto trimmed = widgettest::paint (d);

    EXPECT_NE (trimmed.getPixelAt (10, 100), bare.getPixelAt (10, 100));
    const juce::Rectangle<int> rightOfRegion (80, 30, 300, 160); // clear of the marker and its label
    int changed = 0;
    for (int y = rightOfRegion.getY(); y < rightOfRegion.getBottom(); ++y)
        for (int x = rightOfRegion.getX(); x < rightOfRegion.getRight(); ++x)
            changed += trimmed.getPixelAt (x, y) != bare.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (changed, 0);
}
