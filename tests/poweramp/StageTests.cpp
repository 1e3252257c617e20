/*
 * Drives a power amp stage through its public calls and then reads its internal fields directly,
 * so the checks cover state as well as output. The usual order is prepare, then update with a
 * parameter set and a voicing, then run on channel pointers whose samples are processed in place.
 * Update sets targets, and run moves the current values towards them, so several tests feed many
 * blocks before they check a settled value. Two small helpers supply the test signal and turn amp
 * controls into the two structures that update takes.
 */
#include "poweramp/PowerAmp.h"
#include "poweramp/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace quillstrand::poweramp;

namespace
{
// Gives both channels the same sine, which restarts at zero phase with each call, so consecutive
// calls do not form one continuous wave. A failed ASSERT here only leaves this helper; the calling
// test carries on.
void feed (Stage& stage, int channels, int n, float level)
{
    std::vector<float> a ((size_t) n), b ((size_t) n);
    for (int i = 0; i < n; ++i)
        a[(size_t) i] = b[(size_t) i] = level * (float) std::sin (0.07 * i);
    float* ptrs[2] { a.data(), b.data() };
    ASSERT_TRUE (stage.run (ptrs, channels, n));
}

void configure (Stage& stage, PowerAmp::Controls c = {})
{
    stage.update (PowerAmp::paramsFor (c), PowerAmp::voicingFor (c));
}
} // namespace

TEST (PowerAmpStage, RefusesBadRunsAndLeavesTheBuffers)
{
    std::vector<float> a (32, 0.25f), b (32, 0.25f), c (32, 0.25f);
    float* ptrs[3] { a.data(), b.data(), c.data() };

    // Update is called but prepare is not, so the refusal can only come from the missing
    // preparation.
    Stage unprepared;
    configure (unprepared);
    EXPECT_FALSE (unprepared.run (ptrs, 1, 32));

    Stage stage;
    stage.prepare (32, 16, 32, 0, 48000.0);
    configure (stage);
    // Each of the three calls breaks one argument. The table holds three real buffers, so a write
    // to the third channel would show up in the comparison below.
    EXPECT_FALSE (stage.run (ptrs, 3, 32));
    EXPECT_FALSE (stage.run (ptrs, -1, 32));
    EXPECT_FALSE (stage.run (ptrs, 2, -5));
    for (const auto* v : { &a, &b, &c })
        for (float x : *v)
            ASSERT_EQ (x, 0.25f);

    // An empty run succeeds but does not count as the first chunk: no channel becomes active and
    // the stage stays unprimed.
    EXPECT_TRUE (stage.run (ptrs, 2, 0));
    EXPECT_EQ (stage.activeChannels, 0);
    EXPECT_FALSE (stage.primed);
}

TEST (PowerAmpStage, DroppingAChannelClearsItsState)
{
    Stage stage;
    stage.prepare (64, 16, 32, 0, 48000.0);
    configure (stage);
    feed (stage, 2, 256, 0.5f);
    // Without nonzero state in channel 1 at this point, the zero checks below would prove nothing.
    ASSERT_NE (stage.dcY1[1], 0.0);
    ASSERT_NE (stage.couplingState[1], 0.0f);

    feed (stage, 1, 64, 0.5f);
    const auto& pp = stage.oversampler.polyphase;
    // The up history holds two paddedTaps per channel, so channel 1 starts at 2 and ends at 4 of
    // them; the down history holds one paddedLength per channel.
    EXPECT_TRUE (std::all_of (pp.upHistory.begin() + 2 * pp.paddedTaps, pp.upHistory.begin() + 4 * pp.paddedTaps,
                              [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (pp.downHistory.begin() + pp.paddedLength, pp.downHistory.begin() + 2 * pp.paddedLength,
                              [] (float x) { return x == 0.0f; }));
    EXPECT_EQ (stage.dcX1[1], 0.0);
    EXPECT_EQ (stage.dcY1[1], 0.0);
    EXPECT_EQ (stage.couplingState[1], 0.0f);
    EXPECT_EQ (stage.couplingLast[1], 0.0f);
    EXPECT_EQ (stage.presenceA.s1[1], 0.0);
    EXPECT_EQ (stage.resonance.s2[1], 0.0);
    EXPECT_EQ (stage.bell.ic1eq[1], 0.0f);
    // Channel 0 kept running, so its state must survive the clearing of channel 1.
    EXPECT_NE (stage.dcY1[0], 0.0);
    EXPECT_EQ (stage.activeChannels, 1);
}

TEST (PowerAmpStage, FirstChunkAfterResetStartsAtTheTargets)
{
    Stage stage;
    stage.prepare (128, 16, 32, 0, 48000.0);
    configure (stage);
    feed (stage, 2, 512, 0.3f);

    PowerAmp::Controls louder;
    louder.volume = 9.0f;
    // The new targets are set before the reset, while the current values still belong to the old
    // volume. A glide left over from them would break the exact comparisons below.
    configure (stage, louder);
    stage.reset();
    EXPECT_FALSE (stage.primed);
    feed (stage, 2, 128, 0.3f);
    EXPECT_EQ (stage.inputGainCurrent, stage.inputGainTarget);
    EXPECT_EQ (stage.inputGainPrev, stage.inputGainTarget);
    EXPECT_EQ (stage.outputGainPrev, stage.makeupGainTarget);
    EXPECT_TRUE (std::equal (std::begin (stage.toneCurrent), std::end (stage.toneCurrent), std::begin (stage.toneTargets)));
}

TEST (PowerAmpStage, BandThatReturnsToZeroDbIsSwitchedOffAndCleared)
{
    Stage stage;
    stage.prepare (256, 16, 32, 0, 48000.0);
    configure (stage);
    feed (stage, 2, 1024, 0.3f);
    EXPECT_TRUE (stage.presenceAOn);
    EXPECT_TRUE (stage.levelOn);

    PowerAmp::Controls flat;
    flat.presence = 0.0f;
    configure (stage, flat);
    feed (stage, 2, 256, 0.3f);
    EXPECT_TRUE (stage.presenceAOn) << "still gliding towards 0 dB";
    // The glide gets at most 400 blocks of 256, or 102400 samples, about 2.1 seconds; the loop
    // ends early once the band is off.
    for (int i = 0; i < 400 && stage.presenceAOn; ++i)
        feed (stage, 2, 256, 0.3f);
    EXPECT_FALSE (stage.presenceAOn);
    // The comparison is exact, so the glide has to land on 0 dB and not merely come close.
    EXPECT_EQ (stage.toneCurrent[Stage::presenceADbIndex], 0.0f);
    EXPECT_EQ (stage.presenceA.s1[0], 0.0);
    EXPECT_EQ (stage.presenceA.s2[1], 0.0);
}

TEST (PowerAmpStage, SettledLevelRampHoldsItsTarget)
{
    Stage stage;
    stage.prepare (64, 4, 32, 0, 48000.0);
    configure (stage);
    for (int i = 0; i < 200; ++i)
        feed (stage, 2, 64, 0.1f);
    EXPECT_TRUE (stage.levelOn);
    // A zero step with the gain exactly on target means that a settled ramp adds no rounding
    // drift.
    EXPECT_EQ (stage.levelStep, 0.0f);
    EXPECT_EQ (stage.levelGain, stage.levelTarget);
    EXPECT_NEAR (stage.levelTarget, std::pow (10.0f, 0.05f * PowerAmp::paramsFor ({}).levelDb), 1e-6f);
}

TEST (PowerAmpStage, RedesignRampsLinearlyOverSixteenSamples)
{
    Stage stage;
    stage.prepare (16, 4, 32, 0, 48000.0);
    configure (stage);
    for (int i = 0; i < 100; ++i)
        feed (stage, 2, 16, 0.2f);
    EXPECT_FALSE (stage.tightShelfOn) << "a 0 dB band is never designed";
    // The 1600 samples fed so far are a multiple of 16, so the next sample opens a new ramp.
    ASSERT_EQ (stage.blockPhase, 0);

    PowerAmp::Controls brighter;
    brighter.presence = 9.0f;
    configure (stage, brighter);
    // A copy, because the run changes the band in place. Its targets are the old design, which is
    // where the new ramp starts.
    const RampedBiquad before = stage.presenceA;
    feed (stage, 2, 1, 0.2f); // the grid boundary: a new design and one ramp step
    const RampedBiquad& band = stage.presenceA;
    ASSERT_NE (band.target[0], before.target[0]);
    for (int i = 0; i < 5; ++i)
    {
        // 0.0625 is 1/16. A coefficient going from 1.0 to 1.8 gets a delta of 0.05, stands at 1.05
        // after this sample and reaches 1.8 after fifteen more.
        EXPECT_EQ (band.delta[i], (band.target[i] - before.target[i]) * 0.0625);
        EXPECT_EQ (band.current[i], before.target[i] + band.delta[i]);
    }
    feed (stage, 2, 15, 0.2f);
    // Sixteen additions can leave a rounding error, so the tolerance is tiny and grows with
    // coefficients above 1.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (band.current[i], band.target[i], 1e-12 * std::max (1.0, std::abs (band.target[i])));
}

TEST (PowerAmpStage, NonFiniteParametersFallBackToDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Params p;
    for (float* f : { &p.driveDb, &p.makeupDb, &p.supplyAmount, &p.coreAmount, &p.resonanceHz, &p.resonanceDb,
                      &p.presenceAQ, &p.levelDb, &p.tightShelfDb, &p.couplingHzScale, &p.driveCompensation })
        *f = nan;
    p.depthADb = inf;
    p.presenceBHz = -inf;
    Voicing v = PowerAmp::voicingFor ({});
    for (float* f : { &v.inputScale, &v.sagDepth, &v.bellHz, &v.highBellQ, &v.biasShiftAmount, &v.couplingBaseHz,
                      &v.rippleHz, &v.sagCoupling })
        *f = nan;

    Stage stage;
    stage.prepare (64, 16, 32, 0, 48000.0);
    stage.update (p, v);
    EXPECT_EQ (stage.inputGainTarget, 1.0f);
    EXPECT_EQ (stage.makeupGainTarget, 1.0f);
    EXPECT_EQ (stage.driveCompensation, 1.0f);
    // Unlike the tone frequencies, a non-finite coupling corner falls back to 0 and not to a
    // usable frequency.
    EXPECT_EQ (stage.couplingHzTarget, 0.0f);
    // Frequency targets are stored as log2 of the value in hertz, so the 100 Hz default appears as
    // about 6.64.
    EXPECT_FLOAT_EQ (stage.toneTargets[Stage::resonanceHzIndex], std::log2 (100.0f));
    EXPECT_FLOAT_EQ (stage.toneTargets[Stage::depthADbIndex], 0.0f);
    EXPECT_FLOAT_EQ (stage.toneTargets[Stage::presenceBHzIndex], std::log2 (900.0f));

    std::vector<float> a (256), b (256);
    for (int i = 0; i < 256; ++i)
        a[(size_t) i] = b[(size_t) i] = 0.5f * (float) std::sin (0.1 * i);
    float* ptrs[2] { a.data(), b.data() };
    ASSERT_TRUE (stage.run (ptrs, 2, 256));
    for (float x : a)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (PowerAmpStage, ConstantInputDecaysToSilence)
{
    // The coupling loop is a high-pass around the clipper, and the DC blocker follows it.
    for (const std::uint8_t topology : { 0, 1 })
    {
        Stage stage;
        stage.prepare (256, 16, 32, 0, 48000.0);
        PowerAmp::Controls c;
        c.topology = topology;
        configure (stage, c);

        std::vector<float> a (256), b (256);
        float first = 0.0f, last = 0.0f;
        for (int k = 0; k < 375; ++k) // two seconds
        {
            std::fill (a.begin(), a.end(), 0.3f);
            std::fill (b.begin(), b.end(), 0.3f);
            float* ptrs[2] { a.data(), b.data() };
            ASSERT_TRUE (stage.run (ptrs, 2, 256));
            // The comparator finds the sample of largest magnitude, which may be negative, hence
            // the outer abs.
            const float peak = std::max (std::abs (*std::max_element (a.begin(), a.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); })),
                                         std::abs (*std::max_element (b.begin(), b.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); })));
            if (k == 0)
                first = peak;
            last = peak;
        }
        // Rules out a stage that is silent from the start, which would otherwise meet a decay
        // limit based on its own first peak.
        EXPECT_GT (first, 0.01f) << (int) topology;
        EXPECT_LT (last, first * 1e-3f) << (int) topology;
    }
}

TEST (PowerAmpStage, SupplyNeverFallsBelowTwoTenths)
{
    // The deepest sag (0.9 of a follower near 1) would leave 0.1 of the supply.
    PowerAmp::Controls c;
    auto params = PowerAmp::paramsFor (c);
    auto voicing = PowerAmp::voicingFor (c);
    params.supplyAmount = 1.0f;
    voicing.sagDepth = 5.0f; // clamped to 0.9
    voicing.sagCoupling = 1.0f;

    Stage stage;
    stage.prepare (256, 16, 32, 0, 48000.0);
    stage.update (params, voicing);
    float lowest = 1.0f;
    for (int k = 0; k < 100; ++k)
    {
        // Refilled for each run, since the previous one overwrote the samples with its output.
        std::vector<float> a (256, 1000.0f), b (256, -1000.0f);
        float* ptrs[2] { a.data(), b.data() };
        ASSERT_TRUE (stage.run (ptrs, 2, 256));
        for (int i = 0; i < 256; ++i)
            lowest = std::min (lowest, stage.supplyBuffer[(size_t) i]);
    }
    // Exact equality shows both that the floor is reached and that nothing goes below it: 1 - 0.9
    // gives 0.1, which is raised to 0.2.
    EXPECT_EQ (lowest, 0.2f);
    EXPECT_GT (stage.sagEnvelope, 0.99f);
}

TEST (PowerAmpStage, SingleEndedRowsRunNeitherFollowerNorDeadZone)
{
    PowerAmp::Controls c;
    c.topology = 1;
    c.deadZone = 1.0f;
    auto params = PowerAmp::paramsFor (c);
    auto voicing = PowerAmp::voicingFor (c);
    EXPECT_EQ (voicing.biasShiftAmount, 0.0f);
    voicing.deadZone = 5.0f; // even a voicing that carries one

    Stage stage;
    stage.prepare (256, 16, 32, 0, 48000.0);
    stage.update (params, voicing);
    EXPECT_EQ (stage.deadZoneTarget, 0.0f);
    EXPECT_EQ (stage.biasShiftTarget, 0.0f);
    for (int k = 0; k < 20; ++k)
        feed (stage, 2, 256, 2.0f);
    EXPECT_EQ (stage.biasShiftEnvelope, 0.0f);
    EXPECT_FALSE (stage.biasShiftActive);
    EXPECT_EQ (stage.deadZone, 0.0f);

    // A push-pull row with the same signal does run its follower.
    PowerAmp::Controls pushPull;
    // The counterpart to the zero checks above, which would also pass if the follower never ran
    // for any topology.
    Stage other;
    other.prepare (256, 16, 32, 0, 48000.0);
    configure (other, pushPull);
    ASSERT_GT (other.biasShiftTarget, 0.0f);
    for (int k = 0; k < 20; ++k)
        feed (other, 2, 256, 2.0f);
    EXPECT_GT (other.biasShiftEnvelope, 0.0f);
}

TEST (PowerAmpStage, CouplingCornerIsClampedAndANonFiniteOneTurnsTheLoopOff)
{
    // At 8 kHz and four times oversampling 0.45 x the loop's rate (14.4 kHz) lies below the
    // 20 kHz limit of the corner itself.
    constexpr double kPi = 3.14159265358979323846;
    struct Case { float baseHz; double rate; float expected; };
    // The expected value is 2 tan(pi f / fs), with fs four times the case's rate. At 48 kHz fs is
    // 192 kHz, so 0.45 fs is 86.4 kHz and the 20 kHz limit applies; 100 Hz passes unclamped and
    // gives about 0.00327.
    const Case cases[] = {
        { 1.0e6f, 8000.0, (float) (2.0 * std::tan (kPi * 0.45)) },
        { 1.0e6f, 48000.0, (float) (2.0 * std::tan (kPi * 20000.0 / 192000.0)) },
        { 100.0f, 48000.0, (float) (2.0 * std::tan (kPi * 100.0 / 192000.0)) },
        { std::numeric_limits<float>::quiet_NaN(), 48000.0, 0.0f },
        { std::numeric_limits<float>::infinity(), 48000.0, 0.0f },
    };
    for (const auto& k : cases)
    {
        PowerAmp::Controls c;
        auto voicing = PowerAmp::voicingFor (c);
        voicing.couplingBaseHz = k.baseHz;
        Stage stage;
        stage.prepare (256, 4, 32, 0, k.rate);
        stage.update (PowerAmp::paramsFor (c), voicing);
        // One run on a fresh stage has to be enough: the corner must already stand at its target,
        // not glide there.
        feed (stage, 2, 256, 0.5f);
        EXPECT_FLOAT_EQ (stage.couplingG, k.expected) << k.baseHz << " at " << k.rate;
    }
}
