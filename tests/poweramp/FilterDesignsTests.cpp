/*
 * Checks the filter design functions through their frequency response, without running samples
 * through them. Each design yields biquad coefficients, which the two helpers turn into a gain in
 * dB at one frequency and a yes or no on stability. The last test covers ratioRange, which finds
 * the extremes of a quotient of two quadratics over an interval.
 */
#include "poweramp/FilterDesigns.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillstrand::poweramp;

namespace
{
double gainDb (const BiquadCoefficients& d, double f, double fs)
{
    // biquadMagnitude returns the squared magnitude, so the factor is 10 and not 20.
    return 10.0 * std::log10 (biquadMagnitude (d, f, fs));
}

bool stable (const BiquadCoefficients& d)
{
    // This is the stability triangle for a denominator 1 + c[3] z^-1 + c[4] z^-2: both poles lie
    // inside the unit circle exactly when |c[3]| < 1 + c[4] and c[4] < 1.
    return std::abs (d.c[3]) < 2.0 && std::abs (d.c[3]) - 1.0 < d.c[4] && d.c[4] < 1.0;
}
} // namespace

TEST (PowerAmpFilterDesigns, MatchedBellHitsCentreGainAndUnityAtDc)
{
    const double fs = 48000.0;
    const auto bell = matchedBell (3600.0, fs, 0.23, std::pow (10.0, 2.25 / 20.0));
    EXPECT_NEAR (gainDb (bell, 3600.0, fs), 2.25, 1e-9);
    EXPECT_NEAR (gainDb (bell, 0.0, fs), 0.0, 1e-9);
    EXPECT_TRUE (stable (bell));

    // A cut is the exact inverse of the boost.
    const auto boost = matchedBell (1000.0, fs, 1.0, std::pow (10.0, 6.0 / 20.0));
    const auto cut = matchedBell (1000.0, fs, 1.0, std::pow (10.0, -6.0 / 20.0));
    for (double f : { 20.0, 500.0, 1000.0, 5000.0, 20000.0 })
        EXPECT_NEAR (gainDb (boost, f, fs) + gainDb (cut, f, fs), 0.0, 1e-9) << f;
}

TEST (PowerAmpFilterDesigns, MatchedLowShelfCutIsStableInvertedBoost)
{
    const double fs = 48000.0;
    // About the deepest cut the tight knob asks for, which puts the shelf's zeros and poles far
    // apart at a very low corner.
    const double G = std::pow (10.0, -41.39 / 20.0);
    const auto shelf = matchedLowShelf (30.0, fs, G, 0.70710678);
    EXPECT_TRUE (stable (shelf));
    EXPECT_NEAR (gainDb (shelf, 0.0, fs), -41.39, 1e-6);
    EXPECT_NEAR (gainDb (shelf, 20000.0, fs), 0.0, 0.05);

    const auto boost = matchedLowShelf (30.0, fs, 1.0 / G, 0.70710678);
    EXPECT_NEAR (gainDb (shelf, 100.0, fs), -gainDb (boost, 100.0, fs), 1e-9);
}

TEST (PowerAmpFilterDesigns, ProfileShelvesStayInRangeAcrossRates)
{
    // Every shelf the tube profiles use must come out stable with the intended DC gain.
    const double rates[] { 8000.0, 44100.0, 96000.0, 192000.0 };
    // Each row holds corner in Hz, gain in dB and Q.
    const double shelves[][3] { { 122.94, 4.012, 1.001 }, { 30.41, 4.091, 0.466 }, { 20.09, 1.235, 0.7071 },
                                { 309.96, 11.371, 0.7071 }, { 319.07, -1.774, 0.7071 }, { 30.0, -41.39, 0.7071 } };
    for (double fs : rates)
        for (const auto& s : shelves)
        {
            // The cap keeps the corner below Nyquist. At 8 kHz it is 3600 Hz, above the highest
            // corner listed, 319.07 Hz.
            const auto d = matchedLowShelf (std::min (0.45 * fs, s[0]), fs, std::pow (10.0, s[1] / 20.0), s[2]);
            EXPECT_TRUE (stable (d)) << fs << " " << s[0];
            EXPECT_NEAR (gainDb (d, 0.0, fs), s[1], 0.05) << fs << " " << s[0];
        }
}

TEST (PowerAmpFilterDesigns, FirstOrderShelfHasExactDcGain)
{
    for (double fc : { 15.0, 33.0, 300.0, 5000.0, 23000.0 })
        for (double dB : { -40.0, -6.0, 12.0 })
        {
            const auto d = firstOrderLowShelf (fc, 48000.0, std::pow (10.0, dB / 20.0));
            EXPECT_NEAR (gainDb (d, 0.0, 48000.0), dB, 1e-9) << fc;
            // Zero second-order terms show that the design is truly first order, even in a
            // biquad's coefficients.
            EXPECT_EQ (d.c[2], 0.0);
            EXPECT_EQ (d.c[4], 0.0);
        }
}

TEST (PowerAmpFilterDesigns, RatioRangeFindsInteriorExtremes)
{
    // (x^2 - 2x + 2) / 1 on [0, 3]: minimum 1 at x = 1, maximum 5 at x = 3.
    const auto r = ratioRange (1, -2, 2, 0, 0, 1, 0, 3);
    EXPECT_DOUBLE_EQ (r.min, 1.0);
    EXPECT_DOUBLE_EQ (r.max, 5.0);
    // The interval from 2 down to 1 holds no point, and a minimum above the maximum is how the
    // result marks that.
    const auto empty = ratioRange (1, 0, 0, 0, 0, 1, 2, 1);
    EXPECT_GT (empty.min, empty.max);
    const auto open = ratioRange (2, 0, 1, 1, 0, 1, 0, INFINITY); // from 1 at 0 up to 2 at infinity
    EXPECT_DOUBLE_EQ (open.min, 1.0);
    EXPECT_DOUBLE_EQ (open.max, 2.0);
}
