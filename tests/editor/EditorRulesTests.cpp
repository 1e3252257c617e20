/*
 * Checks the editor's layout, text, spectrum and meter rules by calling them directly, without
 * opening a window. Most tests walk a table of inputs and expected results, many on both sides of
 * a limit, and print the failing row. The window-fitting tests chain the rules as a window needs
 * them: screen to free room, room to zoom, zoom to scale, scale to pixels. The spectrum and meter
 * tests instead carry a curve or meter from call to call, so their later figures depend on the
 * exact order and number of calls before them.
 */
#include <gtest/gtest.h>

#include "editor/EditorRules.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tarnwell;

namespace
{
const auto notANumber = std::numeric_limits<double>::quiet_NaN();

// The bytes above 127 in the tests' literals must be named as UTF-8, since a juce::String built
// from a plain char pointer expects ASCII.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

//==============================================================================
TEST (EditorZoom, StoredPercentSnapsToTheNearestStepTiesDown)
{
    // The steps are 75, 100, 125, 150 and 200 percent. 87 is 12 from 75 and 13 from 100, so it
    // goes down; 175 is 25 from both 150 and 200, and the tie goes to 150. Values beyond the ends,
    // even negative ones, take the end step.
    const std::vector<std::pair<int, double>> cases {
        { 87, 0.75 }, { 88, 1.0 }, { 112, 1.0 }, { 113, 1.25 }, { 175, 1.5 },
        { 176, 2.0 }, { 0, 0.75 }, { 1000, 2.0 }, { -50, 0.75 }, { 150, 1.5 },
    };
    for (const auto& [percent, zoom] : cases)
        EXPECT_EQ (snapZoomPercent (percent), zoom) << percent;
}

TEST (EditorZoom, StepSizesOfBothWindowShapes)
{
    // The wide sizes are not plain multiples of 1040 x 585. At 0.75 the height 438.75 becomes 439,
    // whose width at the same aspect is 780.4, and 781 is expected; at 1.5 the height 878 likewise
    // goes with 1561.
    const std::array<WindowSize, 5> wide { { { 781, 439 }, { 1040, 585 }, { 1300, 731 }, { 1561, 878 }, { 2080, 1170 } } };
    // Every step of 1040 x 492 is a whole number of pixels, so these are exact multiples, such as
    // 0.75 * 492 = 369.
    const std::array<WindowSize, 5> low { { { 780, 369 }, { 1040, 492 }, { 1300, 615 }, { 1560, 738 }, { 2080, 984 } } };
    EXPECT_EQ (zoomStepSizes (false), wide);
    EXPECT_EQ (zoomStepSizes (true), low);
}

TEST (EditorZoom, FitSizeKeepsTheAspectAndShrinksIntoTheArea)
{
    // These limits carry both the aspect and the range, 781 x 439 to 2080 x 1170. In the
    // height-limited row, 1040 * 1040 / 585 = 1848.9 gives the width 1849. The lower limit wins
    // over the available area, so a result can be larger than the screen.
    const auto limits = sizeLimitsFor (false);
    struct Case { WindowSize desired, available, expected; };
    const std::vector<Case> cases {
        { { 2080, 1170 }, { 0, 0 }, { 2080, 1170 } },       // no area known: unchanged
        { { 1040, 585 }, { 1920, 1040 }, { 1040, 585 } },    // fits already
        { { 5000, 5000 }, { 0, 0 }, { 2080, 1170 } },        // held to the largest zoom
        { { 2080, 1170 }, { 1920, 1040 }, { 1849, 1040 } },  // height-limited
        { { 2080, 1170 }, { 1280, 2000 }, { 1280, 720 } },   // width-limited
        { { 2080, 1170 }, { 500, 300 }, { 781, 439 } },      // never below the smallest zoom
    };
    for (const auto& c : cases)
        EXPECT_EQ (fitSize (limits, c.desired, c.available), c.expected)
            << c.desired.width << "x" << c.desired.height << " into " << c.available.width << "x" << c.available.height;
}

TEST (EditorZoom, ScreenFitOnlyShrinksWindowsThatDoNotFit)
{
    const auto limits = sizeLimitsFor (false);
    // An empty result means the window keeps its zoom. That covers a window that fits, one already
    // at the smallest step and an area with a zero side.
    EXPECT_FALSE (screenFitZoom (limits, 1.0, { 1920, 1040 }));
    EXPECT_FALSE (screenFitZoom (limits, 0.75, { 300, 200 }));   // the smallest zoom stays
    EXPECT_FALSE (screenFitZoom (limits, 1.5, { 0, 1000 }));     // no display
    EXPECT_FALSE (screenFitZoom (limits, 1.5, { 1000, 0 }));

    // An edited preference above the largest step is fitted as if it were 2.
    EXPECT_EQ (screenFitZoom (limits, 2.5, { 4000, 3000 }), 2.0);

    const auto shrunk = screenFitZoom (limits, 1.5, { 1280, 680 });
    // Stops the test here if there is no zoom, because dereferencing an empty result below would
    // be undefined.
    ASSERT_TRUE (shrunk);
    // The smaller ratio decides: 680 / 585 = 1.162 against 1280 / 1040 = 1.231. The fitted zoom is
    // used as it is, not snapped down to a step.
    EXPECT_DOUBLE_EQ (*shrunk, 680.0 / 585.0);

    // The low window fits by its own base height.
    const auto lowShrunk = screenFitZoom (sizeLimitsFor (true), 2.0, { 1920, 700 });
    ASSERT_TRUE (lowShrunk);
    // 700 / 492 = 1.423; the wide window's height would have given only 700 / 585 = 1.197.
    EXPECT_DOUBLE_EQ (*lowShrunk, 700.0 / 492.0);
}

TEST (EditorZoom, ChosenZoomIsHeldToTheStepsAndFittedToTheArea)
{
    const auto limits = sizeLimitsFor (false);
    // An empty area sets no limit, so only the range of the steps applies.
    EXPECT_EQ (zoomForArea (limits, 3.0, {}), 2.0);
    // The smallest step holds even where it cannot fit, so callers may get a window larger than
    // the area.
    EXPECT_EQ (zoomForArea (limits, 0.5, { 100, 100 }), 0.75);
    EXPECT_EQ (zoomForArea (limits, 1.25, { 1920, 1040 }), 1.25);
    EXPECT_DOUBLE_EQ (zoomForArea (limits, 2.0, { 1920, 1040 }), 1040.0 / 585.0);
}

// The editor's size on the screen at a scale, as the framework rounds its transformed bounds.
WindowSize onScreen (WindowSize layout, float scale)
{
    // The transformed bounds grow outward to whole pixels: 585 * 1.25 = 731.25 comes out as 732. A
    // scale even slightly too large can therefore cost a whole pixel.
    const auto bounds = juce::Rectangle<int> (layout.width, layout.height).transformedBy (juce::AffineTransform::scale (scale));
    return { bounds.getWidth(), bounds.getHeight() };
}

TEST (EditorZoom, AFittedWindowWithItsChromeStaysInsideTheScreen)
{
    // The standalone's chrome: a 1-pixel border each side, the title bar and the "input muted" bar.
    const WindowSize chrome { 2, 58 };
    struct Case { WindowSize screen; bool low; double zoom; double hostScale; };
    const Case cases[] = {
        { { 1366, 768 }, false, 2.0, 1.0 }, { { 1366, 768 }, true, 2.0, 1.0 }, { { 1366, 768 }, false, 1.25, 1.0 },
        { { 1366, 768 }, true, 1.5, 1.0 }, { { 1280, 720 }, false, 2.0, 1.0 }, { { 1280, 720 }, true, 1.25, 1.0 },
        { { 1920, 1080 }, false, 2.0, 1.0 }, { { 1920, 1080 }, true, 2.0, 1.0 }, { { 2560, 1440 }, false, 2.0, 1.5 },
    };
    for (const auto& c : cases)
    {
        const auto label = std::to_string (c.screen.width) + "x" + std::to_string (c.screen.height) + (c.low ? " low " : " ")
                         + std::to_string (c.zoom) + " host " + std::to_string (c.hostScale);
        // For 1366 x 768 the room is 1364 x 710. The wide window then gets the zoom 710 / 585 =
        // 1.214, and its 710 rows plus 58 of chrome make exactly 768.
        const auto room = roomForEditor (c.screen, chrome, c.hostScale);
        const auto zoom = zoomForArea (sizeLimitsFor (c.low), c.zoom, room);
        // Each case must really be shrunk, or the check below that one side fills the screen would
        // not apply.
        EXPECT_LT (zoom, c.zoom) << label;
        // The room was divided by the host's scale, so the zoom has to be multiplied by it again
        // before comparing with screen pixels.
        const auto editor = onScreen ({ kEditorWidth, baseHeightFor (c.low) }, scaleForZoom (zoom * c.hostScale));
        EXPECT_LE (editor.width + chrome.width, c.screen.width) << label;
        EXPECT_LE (editor.height + chrome.height, c.screen.height) << label;
        // Fitted, not shrunk further: the deciding side fills the screen to a pixel.
        EXPECT_TRUE (editor.width + chrome.width >= c.screen.width - 1 || editor.height + chrome.height >= c.screen.height - 1) << label;
    }
    EXPECT_EQ (roomForEditor ({ 1366, 768 }, chrome, 1.0), (WindowSize { 1364, 710 }));
    // The chrome comes off before the division by the host's scale: 1364 / 1.25 = 1091.2 and 710 /
    // 1.25 = 568.
    EXPECT_EQ (roomForEditor ({ 1366, 768 }, chrome, 1.25), (WindowSize { 1091, 568 }));   // rounded down
    // The chrome is taller than this screen, and the height stops at 0 instead of going negative.
    EXPECT_EQ (roomForEditor ({ 40, 30 }, chrome, 1.0), (WindowSize { 38, 0 }));
}

TEST (EditorZoom, TheScaleNeverTakesTheEditorAPixelPastItsZoomedSize)
{
    // Zooms whose float lands a hair above a whole pixel (full screen and fitted heights), and steps.
    struct Case { double zoom; WindowSize wide, low; };
    // Partial pixels count as whole ones: at 1366 / 1040 the wide height is 768.4 and becomes 769,
    // the low one 646.2 and becomes 647. At 1.25 the wide editor takes 732 rows, one more than its
    // listed step size of 731.
    const Case cases[] = {
        { 1920.0 / 1040.0, { 1920, 1080 }, { 1920, 909 } },
        { 1080.0 / 585.0, { 1920, 1080 }, { 1920, 909 } },
        { 728.0 / 585.0, { 1295, 728 }, { 1295, 613 } },
        { 1366.0 / 1040.0, { 1366, 769 }, { 1366, 647 } },
        { 1.25, { 1300, 732 }, { 1300, 615 } },
        { 2.0, { 2080, 1170 }, { 2080, 984 } },
    };
    for (const auto& c : cases)
    {
        const auto scale = scaleForZoom (c.zoom);
        // Rounding to the nearest float could land above the zoom and turn 1920 columns into 1921,
        // so the scale may only err downward.
        EXPECT_LE (scale, (float) c.zoom) << c.zoom;
        EXPECT_NEAR (scale, c.zoom, 1e-6) << c.zoom;
        EXPECT_EQ (onScreen ({ kEditorWidth, kEditorHeight }, scale), c.wide) << c.zoom;
        EXPECT_EQ (onScreen ({ kEditorWidth, kEditorLowHeight }, scale), c.low) << c.zoom;
    }

    // Full screen: the zoom that fills the room, to the pixel.
    struct Screen { WindowSize room; bool low; WindowSize expected; };
    const Screen screens[] = {
        { { 1920, 1080 }, false, { 1920, 1080 } },
        { { 1366, 768 }, false, { 1366, 768 } },    // the height decides, by a hair
        { { 1280, 1024 }, false, { 1280, 720 } },   // the width decides
        { { 1366, 738 }, false, { 1312, 738 } },
        { { 1920, 1050 }, true, { 1920, 909 } },
    };
    for (const auto& c : screens)
    {
        const auto base = baseHeightFor (c.low);
        const auto zoom = fullScreenZoom (c.room, base, 1.0);
        EXPECT_EQ (onScreen ({ kEditorWidth, base }, scaleForZoom (zoom)), c.expected) << c.room.width << "x" << c.room.height;
    }
    // Full screen keeps to the range of the steps as well: the room would allow 3.69 here and only
    // 0.615 in the next case.
    EXPECT_EQ (fullScreenZoom ({ 3840, 2160 }, kEditorHeight, 1.0), 2.0);
    EXPECT_EQ (fullScreenZoom ({ 640, 480 }, kEditorHeight, 1.0), 0.75);
    // A host scale of 2 halves the room to 1920 x 1080, which brings the zoom within the range:
    // 1920 / 1040 = 1.846.
    EXPECT_DOUBLE_EQ (fullScreenZoom ({ 3840, 2160 }, kEditorHeight, 2.0), 3840.0 / 2080.0);
}

TEST (EditorZoom, StepFlagsMarkThePresentStepAndWhatFits)
{
    // The height 585 marks the second step as present. The area takes 1040 x 585 but not 1300 x
    // 731, so the flags for fitting end there.
    const auto flags = zoomStepFlags (false, 585, { 1280, 680 }, false);
    EXPECT_EQ (flags.current, (std::array<bool, 5> { false, true, false, false, false }));
    EXPECT_EQ (flags.fits, (std::array<bool, 5> { true, true, false, false, false }));

    // A shrunk window two pixels off a step still counts as that step; the
    // smallest step is offered even on a display too small for it.
    const auto tiny = zoomStepFlags (false, 733, { 300, 200 }, false);
    EXPECT_EQ (tiny.current, (std::array<bool, 5> { false, false, true, false, false }));
    EXPECT_EQ (tiny.fits, (std::array<bool, 5> { true, false, false, false, false }));

    // 700 lies between the low heights 615 and 738, too far from either to mark a step. With no
    // area known, every step is offered.
    const auto unknownArea = zoomStepFlags (true, 700, {}, true);
    EXPECT_EQ (unknownArea.current, (std::array<bool, 5> {}));
    EXPECT_EQ (unknownArea.fits, (std::array<bool, 5> { true, true, true, true, true }));
}

TEST (EditorHeader, StampDockKeepsRoomForTheDot)
{
    // The width gains 15 pixels, and the dot another 13. A fractional width must not be cut off:
    // truncating 59.6 first would give 74.
    EXPECT_EQ (stampDockWidth (60.0f, false), 75);
    EXPECT_EQ (stampDockWidth (60.0f, true), 88);
    EXPECT_EQ (stampDockWidth (59.6f, false), 75);
}

//==============================================================================
TEST (EditorTexts, TypedNumbersAcceptEveryDecimalSeparator)
{
    // The literals are split before the 5 because a hex escape takes in every hex digit that
    // follows it. Reading stops at a second separator, a minus may stand apart from its digits,
    // and text without a number gives 0.
    const std::vector<std::pair<juce::String, double>> cases {
        { "1,5", 1.5 }, { utf8 ("1\xd0\xb1" "5"), 1.5 }, { utf8 ("1\xd0\x91" "5"), 1.5 },
        { utf8 ("1\xd1\x8e" "5"), 1.5 }, { utf8 ("1\xd0\xae" "5"), 1.5 },
        { "1.2.3", 1.2 }, { "12 dB", 12.0 }, { "", 0.0 }, { "loud", 0.0 },
        { "-3,5", -3.5 }, { " - 6 dB", -6.0 },
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ (parseTypedNumber (text), value) << text;
}

TEST (EditorTexts, MixValueShowsTheLevelDifferenceHeldTo24dB)
{
    // The figure is 20 * log10 ((100 - value) / value): at 25 that is 20 * log10 (3) = 9.5 dB. At
    // 0.6 it would be 44.4 dB and is held to 24. Within half a percent of either end the slot's
    // name replaces it.
    const std::vector<std::pair<double, juce::String>> cases {
        { 0.0, "I" }, { 0.5, "I" }, { 0.6, "24.0 dB" }, { 25.0, "9.5 dB" }, { 50.0, "0.0 dB" },
        { 75.0, "-9.5 dB" }, { 99.4, "-24.0 dB" }, { 99.5, "II" }, { 100.0, "II" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (mixValueToText (value), text) << value;
}

// Inverts the display: 6 dB gives 100 / (1 + 10^(6/20)) = 33.39. The round trip is tried only
// where the level is not held, since 0.6 shows "24.0 dB" and would read back as about 5.9.
TEST (EditorTexts, TypedMixReadsSlotNamesOrALevelDifference)
{
    EXPECT_EQ (mixTextToValue ("  II "), 100.0);
    EXPECT_EQ (mixTextToValue ("ii"), 100.0);
    EXPECT_EQ (mixTextToValue ("i"), 0.0);
    EXPECT_EQ (mixTextToValue ("Infinity"), 0.0);
    EXPECT_NEAR (mixTextToValue ("6"), 33.39, 0.01);
    EXPECT_NEAR (mixTextToValue ("-6 dB"), 66.61, 0.01);
    EXPECT_EQ (mixTextToValue ("centre"), 50.0); // no digits: 0 dB

    // What the slider shows reads back to about the same position.
    for (const double value : { 10.0, 25.0, 50.0, 80.0 })
        EXPECT_NEAR (mixTextToValue (mixValueToText (value)), value, 0.3) << value;
}

TEST (EditorTexts, KnobAndDecayTexts)
{
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ (integerText (2.5), "2");
    EXPECT_EQ (integerText (3.5), "4");
    // A small negative value must not show as "-0".
    EXPECT_EQ (integerText (-0.4), "0");
    EXPECT_EQ (oneDecimalText (4.26), "4.3");
    EXPECT_EQ (decayText (9.94), "9.9");
    // The decimal is dropped from 9.95 on, where one decimal would already round to "10.0".
    EXPECT_EQ (decayText (9.95), "10");
    EXPECT_EQ (decayText (0.26), "0.3");
}

TEST (EditorTexts, DecayDefaultFollowsTheRoundedMode)
{
    EXPECT_FLOAT_EQ (defaultDecayForMode (5.0f), 2.6f);
    // 1.4 counts as mode 1. Modes past either end take the end's default, and NaN takes the same
    // default as a negative mode.
    EXPECT_FLOAT_EQ (defaultDecayForMode (1.4f), 3.5f);
    EXPECT_FLOAT_EQ (defaultDecayForMode (9.0f), 2.6f);
    EXPECT_FLOAT_EQ (defaultDecayForMode (-3.0f), 2.0f);
    EXPECT_FLOAT_EQ (defaultDecayForMode ((float) notANumber), 2.0f);
}

TEST (EditorTexts, TempoIsHeldToTheFieldsRange)
{
    EXPECT_EQ (clampTempo (30.0), 40.0);
    EXPECT_EQ (clampTempo (500.0), 240.0);
    EXPECT_EQ (clampTempo (97.5), 97.5);
    // NaN fails every comparison, so a plain clamp could let it through. Infinity also falls back
    // to 120 and is not held to the upper limit of 240.
    EXPECT_EQ (clampTempo (notANumber), 120.0);
    EXPECT_EQ (clampTempo (std::numeric_limits<double>::infinity()), 120.0);
}

//==============================================================================
namespace
{
std::vector<float> sineFrame (double hz, double rate, float amplitude)
{
    std::vector<float> frame (SpectrumAnalyser::kSize);
    for (size_t n = 0; n < frame.size(); ++n)
        frame[n] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) n / rate);
    return frame;
}
} // namespace

TEST (EditorSpectrum, SineLandsInItsBandOnTheNinetyDecibelScale)
{
    // The curve starts at zero because analysing blends into what it already holds; only then is
    // each result exactly 0.35 times the mean.
    SpectrumAnalyser analyser;
    SpectrumCurve curve {};
    // Bin 43 at 48 kHz: band 90 (998.6 Hz) reads it.
    const auto frame = sineFrame (43 * 48000.0 / 2048.0, 48000.0, 1.0f);
    analyser.analyse (frame.data(), 48000.0, curve);

    const auto& raw = analyser.rawBands();
    // Comes to (60.206 - 66.227 + 90) / 90 = 0.933. The tone has exactly 43 cycles in 2048
    // samples, so its peak sits on the bin and is not spread between two.
    const auto expected = (20.0 * std::log10 (1024.0) - 66.22659 + 90.0) / 90.0; // normalised Hann: half of 2048
    EXPECT_NEAR (raw[90], expected, 0.002);
    EXPECT_LT (raw[10], 0.1f);
    EXPECT_LT (raw[150], 0.1f);

    // Each band moves 35 % toward the mean of its neighbours, fewer at the ends.
    const auto mean = [&raw] (int from, int to)
    {
        float sum = 0.0f;
        for (int i = from; i <= to; ++i)
            sum += raw[(size_t) i];
        return sum / (float) (to - from + 1);
    };
    // The mean covers two bands on each side and the band itself. It is divided by the bands
    // present, so band 0 averages three and band 1 four.
    EXPECT_FLOAT_EQ (curve[90], 0.35f * mean (88, 92));
    EXPECT_FLOAT_EQ (curve[0], 0.35f * mean (0, 2));
    EXPECT_FLOAT_EQ (curve[1], 0.35f * mean (0, 3));
    EXPECT_FLOAT_EQ (curve[159], 0.35f * mean (157, 159));
}

TEST (EditorSpectrum, SilenceReadsZeroAndCurvesDecayWithoutFrames)
{
    SpectrumAnalyser analyser;
    SpectrumCurve curve;
    curve.fill (0.5f);
    const std::vector<float> silence (SpectrumAnalyser::kSize, 0.0f);
    analyser.analyse (silence.data(), 44100.0, curve);
    // Silence has no finite level in decibels, so it must come out as exactly 0, the bottom of the
    // scale.
    for (const auto value : analyser.rawBands())
        EXPECT_EQ (value, 0.0f);
    // Moving 35 % toward zero leaves 65 %: 0.5 becomes 0.325. The decay without a frame then takes
    // it to 0.299.
    EXPECT_FLOAT_EQ (curve[40], 0.5f * 0.65f);

    SpectrumAnalyser::decay (curve);
    EXPECT_FLOAT_EQ (curve[40], 0.5f * 0.65f * 0.92f);
}

//==============================================================================
TEST (EditorMeter, LevelFallsByAQuarterAndThePeakHoldsTwentyFourTicks)
{
    MeterBallistics meter;
    meter.advance (1.0f);
    EXPECT_EQ (meter.level, 1.0f);
    EXPECT_EQ (meter.heldPeak, 1.0f);

    meter.advance (0.0f);
    EXPECT_FLOAT_EQ (meter.level, 0.75f);
    meter.advance (std::numeric_limits<float>::quiet_NaN()); // counts as silence
    EXPECT_FLOAT_EQ (meter.level, 0.5625f);

    // Two silent ticks have passed, and these 22 make 24. The negative input counts as silence
    // too. The next tick is the first to lower the held peak.
    for (int tick = 2; tick < 24; ++tick)
        meter.advance (-1.0f);
    EXPECT_EQ (meter.heldPeak, 1.0f); // 24 silent ticks held
    meter.advance (0.0f);
    EXPECT_FLOAT_EQ (meter.heldPeak, 0.92f);
    meter.advance (0.0f);
    EXPECT_FLOAT_EQ (meter.heldPeak, 0.92f * 0.92f);

    // A new peak above the held one restarts the hold.
    meter.advance (0.95f);
    // The held peak had sunk to 0.846, so 0.95 replaces it. The level also rises at once; only its
    // fall is gradual.
    EXPECT_EQ (meter.heldPeak, 0.95f);
    EXPECT_EQ (meter.holdCounter, 0);
    EXPECT_EQ (meter.level, 0.95f);
}
