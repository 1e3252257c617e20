/*
 * Checks the functions that turn knob positions and configuration indexes into numbers for the
 * power amp: gains in dB, corner frequencies, sag constants and a packed configuration key. No
 * audio is rendered and no PowerAmp object is built, since paramsFor, voicingFor and
 * configurationKey take the controls alone. The first test runs interpolateKnots on tables of its
 * own. The others start from one base set of controls, change a few fields and compare the results
 * with fixed figures.
 */
#include "poweramp/ControlLaws.h"
#include "poweramp/PowerAmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillstrand::poweramp;

namespace
{
// Volume 5 is the point where the drive law gives 0 dB, and tight 0 leaves the tight shelf and
// bump at 0 dB. Fields not set here keep the initial values that Controls gives them.
PowerAmp::Controls defaults (int tube = 0, int topology = 0)
{
    PowerAmp::Controls c;
    c.tube = tube;
    c.topology = (std::uint8_t) topology;
    c.volume = 5.0f;
    c.presence = 5.0f;
    c.depth = 5.0f;
    c.tight = 0.0f;
    return c;
}
} // namespace

TEST (PowerAmpLaws, InterpolationHitsKnotsStaysMonotoneAndClamps)
{
    const double knots[7] { 0, 1, 2.5, 5, 7.5, 9, 10 };
    const double values[7] { -46.58, -41, -9.64, 0, 9.05, 14.64, 18.16 };
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ (interpolateKnots (knots, values, 7, knots[i]), values[i]);

    // Starting far below the lowest value lets the first comparison pass. The 1e-12 slack allows
    // for rounding between neighbouring points, not for a real dip.
    double previous = -1e9;
    for (double x = 0.0; x <= 10.0; x += 0.01)
    {
        const double y = interpolateKnots (knots, values, 7, x);
        ASSERT_GE (y, previous - 1e-12) << x;
        previous = y;
    }
    // Outside the knots the end values hold, with no extrapolation of the last slope.
    EXPECT_DOUBLE_EQ (interpolateKnots (knots, values, 7, 12.0), 18.16);
    EXPECT_DOUBLE_EQ (interpolateKnots (knots, values, 7, -3.0), -46.58);

    // A flat stretch between rising ones must not overshoot.
    const double steps[4] { 0, 1, 1, 2 };
    for (double x = 1.0; x <= 2.0; x += 0.05)
        EXPECT_DOUBLE_EQ (interpolateKnots (knots, steps, 4, x), 1.0);

    // Short tables have their own results: no knots give 0, one knot gives its value for any x,
    // and two knots give a straight line, here -46.58 + 0.5 * 5.58 = -43.79.
    EXPECT_EQ (interpolateKnots (knots, values, 0, 3.0), 0.0);
    EXPECT_EQ (interpolateKnots (knots, values, 1, 3.0), values[0]);
    EXPECT_DOUBLE_EQ (interpolateKnots (knots, values, 2, 0.5), -46.58 + 0.5 * (-41 + 46.58));
}

TEST (PowerAmpLaws, VolumeDriveLawWithFloor)
{
    // The drive must depend on volume alone, so the same four figures are expected for each tube
    // and topology.
    for (int tube = 0; tube < 4; ++tube)
        for (int topology = 0; topology < 2; ++topology)
        {
            auto c = defaults (tube, topology);
            c.volume = 0.0f;
            // Volume 0 still leaves a drive of about -6.7 dB, so the bottom of the knob does not
            // mute the signal.
            EXPECT_NEAR (PowerAmp::paramsFor (c).driveDb, -6.7258, 1e-4);
            c.volume = 5.0f;
            EXPECT_NEAR (PowerAmp::paramsFor (c).driveDb, 0.0, 1e-6);
            c.volume = 10.0f;
            EXPECT_NEAR (PowerAmp::paramsFor (c).driveDb, 18.16, 1e-5);
            // A volume above the knob's range gives the same drive as 10.
            c.volume = 12.0f;
            EXPECT_NEAR (PowerAmp::paramsFor (c).driveDb, 18.16, 1e-5);
        }
}

TEST (PowerAmpLaws, SixLSixPushPullDefaults)
{
    const auto p = PowerAmp::paramsFor (defaults());
    EXPECT_NEAR (p.makeupDb, -2.2825, 1e-4);
    EXPECT_NEAR (p.levelDb, 1.2129, 1e-4);
    EXPECT_FLOAT_EQ (p.presenceAHz, 3600.0f);
    EXPECT_FLOAT_EQ (p.presenceBHz, 3600.0f);
    EXPECT_FLOAT_EQ (p.presenceAQ, 0.23f);
    // With presence at 5, band A gets three times the dB of band B, and both sit at the same
    // frequency. The 3:1 split also holds at the top of the knob, where the next test expects 7.5
    // and 2.5.
    EXPECT_FLOAT_EQ (p.presenceADb, 2.25f);
    EXPECT_FLOAT_EQ (p.presenceBDb, 0.75f);
    EXPECT_FLOAT_EQ (p.depthAHz, 100.0f);
    EXPECT_FLOAT_EQ (p.depthBQ, 1.25f);
    EXPECT_NEAR (p.depthADb, 4.0f, 1e-5);
    EXPECT_NEAR (p.depthBDb, 2.0f, 1e-5);
    EXPECT_FLOAT_EQ (p.tightShelfHz, 30.0f);
    EXPECT_FLOAT_EQ (p.tightBumpHz, 30.0f);
    EXPECT_EQ (p.tightShelfDb, 0.0f);
    EXPECT_EQ (p.tightBumpDb, 0.0f);
    EXPECT_FLOAT_EQ (p.tightCutHz, 33.0f);
    EXPECT_FLOAT_EQ (p.resonanceHz, 122.94f);
    EXPECT_EQ (p.supplyAmount, 1.0f);
    for (float amount : { p.driveCompensation, p.airAmount, p.lowSagAmount, p.emphasisAmount, p.coreAmount,
                          p.sagShiftAmount })
        EXPECT_EQ (amount, 0.0f);
    EXPECT_EQ (p.singleEnded, 0);
}

// Each row sets the four knobs and states what they must produce. The tight bump is half the size
// of the shelf cut with the opposite sign: at tight 10, -41.3905 dB against +20.6952 dB. In the
// non-finite row, presence and tight act as 0 while depth acts as 5, so the fallback is chosen per
// knob.
TEST (PowerAmpLaws, KnobEndsAndFallbacks)
{
    struct Case
    {
        const char* what;
        int tube, topology;
        float presence, depth, tight, volume;
        float presenceA, presenceB, tightShelfHz, tightShelfDb, tightBumpDb, levelOffset;
    };
    // levelOffset: the single-ended volume law's share of levelDb (volume 5 gives 0).
    const Case cases[] {
        { "presence 10 reaches the tube's top", 0, 0, 10, 5, 0, 5, 7.5f, 2.5f, 30.0f, 0.0f, 0.0f, 0.0f },
        { "EL34 presence 10", 1, 0, 10, 5, 0, 5, 6.75f, 2.25f, 30.0f, 0.0f, 0.0f, 0.0f },
        { "tight 10", 0, 0, 0, 5, 10, 5, 0.0f, 0.0f, 325.0f, -41.3905f, 20.6952f, 0.0f },
        { "tight 5", 0, 0, 0, 5, 5, 5, 0.0f, 0.0f, 77.4597f, -16.4782f, 8.2391f, 0.0f },
        { "non-finite knobs fall back", 0, 0, NAN, NAN, INFINITY, NAN, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.0f },
        { "6L6 single-ended at volume 0", 0, 1, 0, 5, 0, 0, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.98f },
        { "6L6 single-ended at volume 10", 0, 1, 0, 5, 0, 10, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, -3.81f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        auto c = defaults (k.tube, k.topology);
        c.presence = k.presence;
        c.depth = k.depth;
        c.tight = k.tight;
        c.volume = k.volume;
        const auto p = PowerAmp::paramsFor (c);
        EXPECT_NEAR (p.presenceADb, k.presenceA, 1e-4);
        EXPECT_NEAR (p.presenceBDb, k.presenceB, 1e-4);
        EXPECT_NEAR (p.tightShelfHz, k.tightShelfHz, 1e-3);
        EXPECT_NEAR (p.tightShelfDb, k.tightShelfDb, 1e-3);
        EXPECT_NEAR (p.tightBumpDb, k.tightBumpDb, 1e-3);
        EXPECT_NEAR (p.depthADb, 4.0f, 1e-5); // depth 5 also for a non-finite depth

        // Subtracting the level at volume 5, with all else equal, cancels the tube's fixed part of
        // levelDb and leaves only what the volume adds. For the 6L6 single-ended row at volume 10
        // that is -3.81 dB, while the push-pull rows must give 0.
        auto at5 = c;
        at5.volume = 5.0f;
        EXPECT_NEAR (p.levelDb - PowerAmp::paramsFor (at5).levelDb, k.levelOffset, 1e-5);
        EXPECT_TRUE (std::isfinite (p.driveDb) && std::isfinite (p.makeupDb));
    }
}

// The rows show what the topology changes: single-ended halves the sag depth, from 0.03 / 0.9 to
// 0.015 / 0.9, and sets the bias shift to 0. Corner frequencies, corner shape and coupling base
// differ from row to row.
TEST (PowerAmpLaws, VoicingFollowsTubeClassAndColumns)
{
    struct Case
    {
        int tube, topology;
        float sagDepth, lowCornerHz, highCornerHz, cornerShape, biasShiftAmount, couplingBaseHz;
    };
    const Case cases[] {
        { 0, 0, 0.03f / 0.9f, 60.0f, 20400.0f, 7.0f, 2.212f, 48.5f },
        { 0, 1, 0.015f / 0.9f, 75.0f, 15300.0f, 6.0f, 0.0f, 122.6f },
        { 1, 0, 0.03f / 0.9f, 65.0f, 18700.0f, 7.5f, 1.97f, 611.2f },
        { 2, 1, 0.015f / 0.9f, 100.0f, 13600.0f, 10.5f, 0.0f, 1488.5f },
        { 3, 0, 0.03f / 0.9f, 50.0f, 23800.0f, 8.5f, 2.177f, 93.4f },
    };
    for (const auto& k : cases)
    {
        // Gives each pair its own number in a failure message, for example 5 for tube 2
        // single-ended.
        SCOPED_TRACE (k.tube * 2 + k.topology);
        const auto v = PowerAmp::voicingFor (defaults (k.tube, k.topology));
        EXPECT_NEAR (v.sagDepth, k.sagDepth, 1e-6);
        // From here on, the values with a literal on the right must be the same for every row.
        EXPECT_EQ (v.rippleDepth, 0.0f);
        EXPECT_FLOAT_EQ (v.sagCoupling, 0.3f);
        EXPECT_FLOAT_EQ (v.sagAttackMs, 65.0f);
        EXPECT_FLOAT_EQ (v.sagReleaseMs, 195.0f);
        EXPECT_FLOAT_EQ (v.lowCornerHz, k.lowCornerHz);
        EXPECT_FLOAT_EQ (v.highCornerHz, k.highCornerHz);
        EXPECT_FLOAT_EQ (v.cornerShape, k.cornerShape);
        EXPECT_FLOAT_EQ (v.biasShiftAmount, k.biasShiftAmount);
        EXPECT_FLOAT_EQ (v.couplingBaseHz, k.couplingBaseHz);
        EXPECT_EQ (v.shaperModel, 1);
        EXPECT_EQ (v.asymmetry, 0.0f);
        EXPECT_EQ (v.deadZone, 0.0f);
    }
}

// Indexes beyond either end must land on the nearest valid row, because they select table entries
// and are packed into bit fields of the key.
TEST (PowerAmpLaws, OutOfRangeIndexesAreClamped)
{
    auto wild = defaults();
    wild.tube = 9;
    wild.topology = 7;
    wild.variant = 200;
    wild.supply = -4;
    wild.bandwidth = 99;
    const auto p = PowerAmp::paramsFor (wild);
    const auto v = PowerAmp::voicingFor (wild);
    EXPECT_EQ (p.singleEnded, 1); // KT88 single-ended row
    EXPECT_FLOAT_EQ (v.couplingBaseHz, 243.2f);
    // The factor 0.5 is the single-ended halving. The result is 0.25, far above the 0.015 / 0.9 of
    // the default supply, so the clamped supply index does reach the sag depth.
    EXPECT_FLOAT_EQ (v.sagDepth, (float) (0.45 * 0.5 / 0.9));
    // The low four bits are all set and the bandwidth, clamped to 3, sits in the two bits above
    // them, which makes 63.
    EXPECT_EQ (PowerAmp::configurationKey (wild), 15 | (3 << 4));

    auto stage = defaults();
    stage.stage = -1;
    // Shifting out the low six bits leaves the stage index, so stage 3 adds 192 to the key.
    EXPECT_EQ (PowerAmp::configurationKey (stage) >> 6, 0);
    stage.stage = 3;
    EXPECT_EQ (PowerAmp::configurationKey (stage) >> 6, 3);
}
