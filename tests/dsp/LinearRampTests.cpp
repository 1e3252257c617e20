#include <gtest/gtest.h>

#include "dsp/LinearRamp.h"

#include <limits>

TEST (LinearRamp, ToleranceRule)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float a, b; bool equal; };
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f + 1.1920929e-07f, true },        // one relative epsilon
        { 1.0f, 1.0f + 3.0e-07f, false },
        { 0.0f, 1.0e-38f, true },                     // below FLT_MIN absolutely
        { 0.0f, 1.0e-30f, false },
        { 1000.0f, 1000.00006f, true },               // one step at 1000: relative to the larger value
        { 1000.0f, 1000.00012f, false },
        { inf, inf, true },
        { inf, 3.0e38f, false },
        { -inf, inf, false },
        { nan, nan, false },
        { nan, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (LinearRamp::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ (LinearRamp::approximatelyEqual (c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

TEST (LinearRamp, MovesInAStraightLineAndLandsExactly)
{
    LinearRamp ramp;
    ramp.prime (4, 0.0f);
    ramp.setTarget (1.0f);

    EXPECT_FLOAT_EQ (ramp.next(), 0.25f);
    EXPECT_FLOAT_EQ (ramp.next(), 0.5f);
    EXPECT_FLOAT_EQ (ramp.next(), 0.75f);
    EXPECT_EQ (ramp.next(), 1.0f); // the last step is the target itself, not a sum
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.next(), 1.0f);

    // Retargeting mid-way starts a full-length ramp from where it is.
    ramp.setTarget (0.0f);
    ramp.next();
    ramp.setTarget (0.5f);
    EXPECT_EQ (ramp.countdown, 4);
    EXPECT_FLOAT_EQ (ramp.step, (0.5f - 0.75f) / 4.0f);
}

TEST (LinearRamp, SameTargetDoesNotRestartAndZeroLengthJumps)
{
    LinearRamp ramp;
    ramp.prime (10, 0.0f);
    ramp.setTarget (1.0f);
    ramp.next();
    ramp.setTarget (1.0f + 1.0e-8f); // approximately the same: the ramp carries on
    EXPECT_EQ (ramp.countdown, 9);

    LinearRamp unprepared (0.2f);
    unprepared.setTarget (0.7f);
    EXPECT_EQ (unprepared.current, 0.7f);
    EXPECT_EQ (unprepared.next(), 0.7f);
    EXPECT_FALSE (unprepared.isRamping());

    // A NaN target never counts as the same, so the ramp always takes it.
    LinearRamp guarded (1.0f);
    guarded.setTarget (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (guarded.target));
}
