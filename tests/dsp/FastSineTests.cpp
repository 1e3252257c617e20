/*
 * Compares fastSin and fastCos with the library over growing ranges, and pins their limits: finite
 * at 16777215, NaN from 16777216 on. Random arguments are judged by an error with a floor under
 * its divisor, the chosen ones by ulpDistance, which stays strict near a zero.
 */
#include "dsp/FastSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace
{
// Distance in representable doubles, or 0 when both are tiny (within 1e-300 of zero).
double ulpDistance (double a, double b)
{
    if (a == b)
        return 0.0;
    const double scale = std::max (std::abs (b), 1e-300);
    return std::abs (a - b) / (std::nextafter (scale, INFINITY) - scale);
}
} // namespace

TEST (FastSine, ExactValuesAndRangeLimits)
{
    EXPECT_EQ (fastSin (0.0), 0.0);
    EXPECT_EQ (fastCos (0.0), 1.0);
    EXPECT_TRUE (std::isnan (fastSin (16777216.0)));
    EXPECT_TRUE (std::isnan (fastCos (-16777216.0)));
    EXPECT_TRUE (std::isnan (fastSin (std::nan (""))));
    EXPECT_TRUE (std::isnan (fastCos (INFINITY)));
    EXPECT_TRUE (std::isfinite (fastSin (16777215.0)));
    EXPECT_TRUE (std::isfinite (fastCos (16777215.0)));
}

TEST (FastSine, AgreesWithLibraryWithinAFewUlpsBelowSixPointFiveMillion)
{
    std::mt19937_64 rng (42);
    const double limits[] { 1.0, 10.0, 1000.0, 1.0e5, 6.5e6 };
    for (double limit : limits)
    {
        std::uniform_real_distribution<double> dist (-limit, limit);
        double worstSin = 0.0, worstCos = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const double x = dist (rng);
            // Measured against the magnitude of 1 near the zeros, where a relative error means nothing.
            const double s = std::sin (x), c = std::cos (x);
            // The error is counted in units of the double epsilon, with the divisor held at 0.0625
            // or more. For s = 0.001 the limit of 8 thus allows about 1.1e-16 absolute, for s = 1
            // about 1.8e-15.
            worstSin = std::max (worstSin, std::abs (fastSin (x) - s) / std::max (std::abs (s), 0.0625) / 2.220446049250313e-16);
            worstCos = std::max (worstCos, std::abs (fastCos (x) - c) / std::max (std::abs (c), 0.0625) / 2.220446049250313e-16);
        }
        EXPECT_LT (worstSin, 8.0) << "range " << limit;
        EXPECT_LT (worstCos, 8.0) << "range " << limit;
    }
}

TEST (FastSine, OddAndEvenSymmetryAndQuadrants)
{
    for (double x : { 0.1, 0.7853981633974483, 1.5707963267948966, 2.5, 3.141592653589793, 4.0, 100.25, 12345.678 })
    {
        EXPECT_EQ (fastSin (-x), -fastSin (x)) << x;
        EXPECT_EQ (fastCos (-x), fastCos (x)) << x;
        // At 3.141592653589793 the sine is only about 1.2e-16, so eight steps there demand an
        // accurate reduction by pi.
        EXPECT_LT (ulpDistance (fastSin (x), std::sin (x)), 8.0) << x;
    }
    // The nearest double below 1 is 1.1e-16 away, so this tolerance accepts only 1.0 itself.
    EXPECT_NEAR (fastSin (1.5707963267948966), 1.0, 1e-16);
    EXPECT_NEAR (fastCos (3.141592653589793), -1.0, 1e-16);
}
