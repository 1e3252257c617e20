/*
 * Tests the numbers behind the response display: turning an impulse response into a curve in
 * decibels, rendering a slot's channels into one filtered response, and deciding whether two slots
 * have opposite polarity. Expected values come from short signals whose response can be worked out
 * by hand, or from seeded noise where a realistic shape is needed. Unusable input must give an
 * empty result or no answer, not an invented one.
 */
#include <gtest/gtest.h>

#include "convolution/ResponseCurve.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> impulse (size_t length, float amplitude = 1.0f)
{
    // length must be at least 1, as the first sample is written without a check.
    std::vector<float> x (length, 0.0f);
    x[0] = amplitude;
    return x;
}

std::vector<float> noise (size_t length, unsigned seed)
{
    // A given seed repeats the same samples from run to run, and two different seeds give the
    // unrelated responses that the polarity test needs.
    std::mt19937 random (seed);
    std::normal_distribution<float> normal;
    std::vector<float> x (length);
    for (auto& v : x)
        v = normal (random);
    return x;
}

// A decaying two-sided cabinet-like IR starting at `onset`.
std::vector<float> decayingIr (size_t length, size_t onset, unsigned seed)
{
    auto x = noise (length, seed);
    // The test on onset comes first because i - onset is unsigned and would wrap to a huge value
    // before it. From the onset the envelope falls to 1 / e every 200 samples, about 4.2 ms at 48
    // kHz.
    for (size_t i = 0; i < length; ++i)
        x[i] = i < onset ? 0.0f : x[i] * (float) std::exp (-(double) (i - onset) / 200.0);
    return x;
}
} // namespace

TEST (ResponseCurve, UnitImpulseIsFlatAtZeroDecibels)
{
    const auto ir = impulse (8);
    const auto response = computeIrResponse (ir.data(), ir.size(), 48000.0, {});
    ASSERT_EQ (response.size(), 256u);
    for (const auto v : response)
        EXPECT_NEAR (v, 0.0, 1e-9);

    // Seven samples are too few to analyse.
    EXPECT_TRUE (computeIrResponse (ir.data(), 7, 48000.0, {}).empty());
}

TEST (ResponseCurve, PointsRunFromMinimumToTopFrequency)
{
    // ir = {1, 0.5}: |H|^2 = 1.25 + cos (2 pi f / fs). 20 Hz gives +3.52 dB; the last point
    // sits at min (20 kHz, fs / 2).
    const std::vector<float> ir { 1.0f, 0.5f, 0, 0, 0, 0, 0, 0 };
    // From |1 + 0.5 e^-jw|^2 = 1 + 0.25 + cos w. At fs = 32000 the last point is at fs / 2, where
    // the cosine is -1, leaving 0.25 or -6.02 dB. At 48000 it is at 20 kHz, about -4.16 dB.
    const auto expectedDb = [] (double f, double fs) { return 10.0 * std::log10 (1.25 + std::cos (2.0 * kPi * f / fs)); };

    for (const double fs : { 48000.0, 32000.0 })
    {
        const auto response = computeIrResponse (ir.data(), ir.size(), fs, {});
        ASSERT_EQ (response.size(), 256u);
        EXPECT_NEAR (response.front(), expectedDb (20.0, fs), 0.01) << fs;
        const double top = std::min (20000.0, fs / 2.0);
        EXPECT_NEAR (response.back(), expectedDb (top, fs), 0.05) << fs;
        // The points are spaced logarithmically, with point i at 20 * (top / 20)^(i / 255). For
        // top = 20000, point 128 lies near 641 Hz.
        EXPECT_NEAR (response[128], expectedDb (20.0 * std::pow (top / 20.0, 128.0 / 255.0), fs), 0.05) << fs;
    }
}

TEST (ResponseCurve, UnusableInputGivesNoCurveAndSilenceReadsTheFloor)
{
    const auto ir = impulse (64);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double fs; double minHz; double maxHz; };
    // In turn: a zero and a NaN rate, a minimum of 0, which has no logarithm, a NaN minimum, an
    // empty range, and a range wholly above half the sample rate of 24 kHz.
    for (const auto& c : { Case { 0.0, 20, 20000 }, Case { nan, 20, 20000 }, Case { 48000, 0, 20000 },
                           Case { 48000, nan, 20000 }, Case { 48000, 20000, 20000 }, Case { 48000, 30000, 40000 } })
    {
        ResponseSpec spec;
        spec.minHz = c.minHz;
        spec.maxHz = c.maxHz;
        EXPECT_TRUE (computeIrResponse (ir.data(), ir.size(), c.fs, spec).empty()) << c.fs << " " << c.minHz;
    }

    std::vector<float> silent (64, 0.0f);
    silent[3] = std::numeric_limits<float>::quiet_NaN(); // non-finite samples count as 0
    ResponseSpec spec;
    // Normalising would lift a flat curve to 0 dB, so this shows that silence stays at the floor
    // of -200 dB instead.
    spec.normalise = true;
    for (const auto v : computeIrResponse (silent.data(), silent.size(), 48000.0, spec))
        EXPECT_NEAR (v, -200.0, 1e-9);
}

TEST (ResponseCurve, NormaliseShiftsTheMaximumToZero)
{
    const auto ir = impulse (16, 0.5f);
    ResponseSpec spec;
    // An amplitude of 0.5 is 20 * log10 (0.5) = -6.0206 dB at every frequency, so any index would
    // do.
    EXPECT_NEAR (computeIrResponse (ir.data(), ir.size(), 48000.0, spec)[10], -6.0206, 1e-3);
    spec.normalise = true;
    spec.numPoints = 1; // at least two points
    const auto normalised = computeIrResponse (ir.data(), ir.size(), 48000.0, spec);
    ASSERT_EQ (normalised.size(), 2u);
    EXPECT_NEAR (normalised[0], 0.0, 1e-9);
}

TEST (ResponseCurve, DisplayIrAveragesFiltersAndAppliesPolarityAndGain)
{
    SlotSettings settings;
    EXPECT_TRUE (renderIrForDisplay ({}, settings, 1.0f, 48000.0).empty());
    EXPECT_TRUE (renderIrForDisplay ({ {}, {} }, settings, 1.0f, 48000.0).empty());

    // The channels differ in length: the result is as long as the longer one, and the shorter
    // counts as silent past its end. With gain 2 the first sample is (1 + 0) / 2 * 2 = 1.
    const std::vector<std::vector<float>> stereo { { 1.0f, 0.0f, 0.0f }, { 0.0f, 1.0f } };
    EXPECT_EQ (renderIrForDisplay (stereo, settings, 2.0f, 48000.0), (std::vector<float> { 1.0f, 1.0f, 0.0f }));
    settings.phase = true;
    // The sign of the last zero does not matter, since -0.0f == 0.0f.
    EXPECT_EQ (renderIrForDisplay (stereo, settings, 2.0f, 48000.0), (std::vector<float> { -1.0f, -1.0f, -0.0f }));

    // A 12 dB/oct low-pass at 1 kHz: about -3 dB at its corner, about -24 dB two octaves up.
    settings = {};
    settings.lpfOn = true;
    settings.lpfFreq = 1000.0f;
    settings.lpfSlope = 1;
    // The display response is no longer than its input, so the long impulse leaves room for the
    // filter's tail to die away.
    const auto rendered = renderIrForDisplay ({ impulse (16384) }, settings, 1.0f, 48000.0);
    ResponseSpec spec;
    spec.minHz = 1000.0;
    spec.maxHz = 4000.0;
    // Three logarithmic points from 1 to 4 kHz fall on 1, 2 and 4 kHz, which makes response[2] the
    // value two octaves up: about -10 * log10 (1 + 4^4) = -24.1 dB.
    spec.numPoints = 3;
    spec.bandsPerOctave = 96.0;
    const auto response = computeIrResponse (rendered.data(), rendered.size(), 48000.0, spec);
    EXPECT_NEAR (response[0], -3.01, 0.1);
    EXPECT_NEAR (response[2], -24.1, 0.5);
}

TEST (ResponseCurve, NonFiniteCutoffsStillGiveAFiniteDisplayIr)
{
    SlotSettings settings;
    settings.hpfOn = settings.lpfOn = true;
    settings.hpfSlope = settings.lpfSlope = 3;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        settings.hpfFreq = settings.lpfFreq = bad;
        // Both filters are on at the steepest slope, so a bad cutoff that got into either would
        // spread through its feedback and show up in the samples.
        for (const auto v : renderIrForDisplay ({ decayingIr (4096, 0, 1) }, settings, 1.0f, 48000.0))
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (ResponseCurve, PolarityOfSlotTwoAgainstSlotOne)
{
    const auto a = decayingIr (4096, 100, 7);
    auto negated = a;
    for (auto& v : negated)
        v = -v;

    // Slot II delayed by 2 ms (within the +-5 ms search) and inverted.
    std::vector<float> delayedInverted (4096, 0.0f);
    // At 48 kHz, 96 samples are 2 ms. Starting the loop at 96 also keeps i - 96 from wrapping. The
    // 288 samples used below are 6 ms, past the 240 that the search covers.
    for (size_t i = 96; i < 4096; ++i)
        delayedInverted[i] = -a[i - 96];

    // Onsets 6 ms apart lie beyond the search.
    std::vector<float> farAway (4096, 0.0f);
    for (size_t i = 288; i < 4096; ++i)
        farAway[i] = a[i - 288];

    // The answer has three states: true for opposite polarity, false for equal polarity, and
    // nullopt when the two cannot be compared with confidence.
    struct Case { const char* what; std::vector<std::vector<float>> b; std::optional<bool> invert; };
    const Case cases[] = {
        { "same", { a }, false },
        { "same, as two channels", { a, a }, false },
        { "negated", { negated }, true },
        { "delayed and inverted", { delayedInverted }, true },
        { "uncorrelated", { decayingIr (4096, 100, 99) }, std::nullopt },
        { "onsets 6 ms apart", { farAway }, std::nullopt },
        { "too short", { std::vector<float> (a.begin(), a.begin() + 63) }, std::nullopt },
        { "empty", {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (measurePolarityInversion ({ a }, c.b, 48000.0), c.invert) << c.what;

    // With a rate of 0 the search width in milliseconds has no length in samples, so even
    // identical responses give no answer.
    EXPECT_EQ (measurePolarityInversion ({ a }, { a }, 0.0), std::nullopt);
}
