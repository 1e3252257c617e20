/*
 * Holds fastExp2 and fastTan to the standard library: exact results at chosen points, set outcomes
 * at the range limits, and a bounded error over 20000 arguments. The fixed seeds make a failing
 * argument come up again on the next run.
 */
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST (ChorusFastMath, Exp2IsExactAtIntegersAndSaturatesAtTheEnds)
{
    EXPECT_EQ (fastExp2 (0.0), 1.0);
    for (int n = -1074; n <= 1023; ++n)
        ASSERT_EQ (fastExp2 (n), std::ldexp (1.0, n)) << n;

    EXPECT_EQ (fastExp2 (1023.5), INFINITY);
    EXPECT_EQ (fastExp2 (1024.0), INFINITY);
    // 2^-1075 is half the smallest subnormal, 2^-1074, and the tie rounds to even, which is zero.
    EXPECT_EQ (fastExp2 (-1075.0), 0.0);
    EXPECT_EQ (fastExp2 (-5000.0), 0.0);
    EXPECT_EQ (fastExp2 (-INFINITY), 0.0);
    EXPECT_TRUE (std::isnan (fastExp2 (std::nan (""))));
}

TEST (ChorusFastMath, Exp2MatchesTheLibraryInTheNormalRange)
{
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> dist (-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double x = dist (rng);
        const double ref = std::exp2 (x);
        ASSERT_NEAR (fastExp2 (x) / ref, 1.0, 4e-16) << x;
    }
}

TEST (ChorusFastMath, TanMatchesTheLibraryAndRejectsHugeArguments)
{
    EXPECT_NEAR (fastTan (0.7853981633974483), 1.0, 4 * 2.220446049250313e-16);
    EXPECT_EQ (fastTan (0.0), 0.0);
    EXPECT_TRUE (std::isnan (fastTan (16777216.0)));
    EXPECT_TRUE (std::isnan (fastTan (std::nan (""))));
    EXPECT_TRUE (std::isnan (fastTan (-INFINITY)));

    std::mt19937_64 rng (11);
    std::uniform_real_distribution<double> dist (-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double x = dist (rng);
        const double ref = std::tan (x);
        // The slope of tan is 1 + tan², so a small error in the reduced argument grows with the
        // square of the result. The tolerance follows: 1e-14 up to |ref| = 1, but 1e-10 at |ref| =
        // 100.
        ASSERT_NEAR (fastTan (x), ref, 1e-14 * std::max (1.0, std::abs (ref) * std::max (1.0, std::abs (ref)))) << x;
    }
    // The filter designs use it on (0, pi/2): the prewarped cutoff of a 200 Hz high-pass.
    const double g = fastTan (3.141592653589793 * 200.0 / 48000.0);
    EXPECT_NEAR (g, std::tan (3.141592653589793 * 200.0 / 48000.0), 1e-17);
}
