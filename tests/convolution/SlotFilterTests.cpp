/*
 * Measures the slot filter's gain with sines and compares its changes of state with reference
 * filters, often bit for bit. Audio goes through process in place, block by block, with the on
 * switch, slope and cutoff passed on each call, so a change is made by passing new values. Some
 * tests reach into the filter's instances and fade position, or build an instance by hand: its
 * kind, slope and sample rates are set first, then design computes the coefficients, then
 * runCascade filters.
 */
#include "convolution/SlotFilter.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// Steady-state gain in dB of a filter for a sine of freq Hz (integer samples per period).
double gainDb (int slope, bool highPass, double cutoff, double freq)
{
    SlotFilter f;
    f.prepare (1, highPass, kRate);
    // Two seconds let the start-up transient die away, then one second is measured. For a whole
    // number of hertz that second holds whole periods, for example 1000 periods of 48 samples at 1
    // kHz, so the sums below are not skewed by a partial one.
    const int settle = 96000, measure = 48000;
    std::vector<float> x (static_cast<size_t> (settle + measure));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2.0 * M_PI * freq * (double) i / kRate);
    for (size_t start = 0; start < x.size(); start += 512)
    {
        float* ch[] = { x.data() + start };
        // The last block may be shorter: 144000 samples make 281 blocks of 512 and one of 128.
        f.process (ch, 1, (int) std::min<size_t> (512, x.size() - start), true, slope, (float) cutoff);
    }
    double s = 0.0, c = 0.0;
    for (int i = settle; i < settle + measure; ++i)
    {
        const double ph = 2.0 * M_PI * freq * i / kRate;
        s += x[static_cast<size_t> (i)] * std::sin (ph);
        c += x[static_cast<size_t> (i)] * std::cos (ph);
    }
    // Correlating with both sine and cosine makes the result independent of the filter's phase
    // shift. An output A sin (ph + p) gives s = A cos p * N / 2 and c = A sin p * N / 2, so the
    // hypotenuse times 2 / N is A.
    const double amplitude = 2.0 * std::hypot (s, c) / measure;
    return 20.0 * std::log10 (amplitude);
}

void run (SlotFilter& f, std::vector<float>& x, int start, int len, bool on, int slope, float fc)
{
    // The block is filtered where it lies, and the caller has to keep start + len within x.
    float* ch[] = { x.data() + start };
    f.process (ch, 1, len, on, slope, fc);
}
} // namespace

TEST (SlotFilter, ResponseAtTheCornerAndOneOctaveAwayForEverySlope)
{
    // The 12 dB/oct stage's damping is 1/0.707, not sqrt 2, hence -3.0116 dB at the corner.
    const double cornerDb[] = { -3.0103, -3.0116, -3.0103, -3.0103 };
    // One damping value per two-pole stage. Slope 0 has none, as it is a one-pole filter. At the
    // corner a stage's power gain is 1 / k^2: 0.707^2 = 0.49985 gives -3.0116 dB, and the pair for
    // slope 2 multiplies to sqrt 2, giving -3.0103 dB.
    const std::vector<double> damping[] = { {}, { 1.0 / 0.707 }, { 1.8477590650225735, 0.7653668647301796 },
                                            { 1.9615705608064609, 1.6629392246050905, 1.1111404660392046, 0.39018064403225666 } };
    // Analog high-pass prototype at the bilinear-warped frequency, one octave below the cutoff.
    const double x = std::tan (M_PI * 500.0 / kRate) / std::tan (M_PI * 1000.0 / kRate);
    for (int slope = 0; slope < 4; ++slope)
    {
        double power = 1.0;
        if (slope == 0)
            power = x * x / (1.0 + x * x);
        for (double k : damping[slope])
            power *= x * x * x * x / ((1.0 - x * x) * (1.0 - x * x) + k * k * x * x);
        const double octaveDb = 10.0 * std::log10 (power);

        EXPECT_NEAR (gainDb (slope, false, 1000.0, 1000.0), cornerDb[slope], 3e-4) << "low-pass slope " << slope;
        EXPECT_NEAR (gainDb (slope, true, 1000.0, 1000.0), cornerDb[slope], 3e-4) << "high-pass slope " << slope;
        EXPECT_NEAR (gainDb (slope, true, 1000.0, 500.0), octaveDb, 0.01) << "high-pass slope " << slope;
    }
}

TEST (SlotFilter, DisabledIsBitExactAndSwitchOnStartsFromZeroState)
{
    SlotFilter f;
    f.prepare (1, true, kRate);
    auto x = uniformNoise (1000, 1);
    const auto original = x;
    run (f, x, 0, 1000, false, 2, 200.0f);
    EXPECT_EQ (x, original);

    // Run on, off, on again: the second switch-on must match a fresh filter.
    auto y = uniformNoise (1000, 2);
    // Leaves the filter with non-zero state, which the disabled block after it must not hand on to
    // the next switch-on.
    run (f, y, 0, 1000, true, 2, 200.0f);
    run (f, y, 0, 1000, false, 2, 200.0f);
    auto a = uniformNoise (512, 3), b = a;
    run (f, a, 0, 512, true, 2, 200.0f);
    SlotFilter fresh;
    fresh.prepare (1, true, kRate);
    run (fresh, b, 0, 512, true, 2, 200.0f);
    // Exact comparison is possible because both filters should do the same arithmetic from the
    // same state.
    EXPECT_EQ (a, b);
}

TEST (SlotFilter, SlopeChangeCrossfadesLinearlyOver20ms)
{
    SlotFilter f;
    f.prepare (1, false, kRate);
    // 20 ms at 48 kHz: 0.02 * 48000 = 960 samples.
    ASSERT_EQ (f.fadeLength, 960);
    auto warm = uniformNoise (4096, 4);
    run (f, warm, 0, 4096, true, 1, 2000.0f);

    // References: the 12 dB filter carrying on, and a 48 dB instance settled on the block's first sample.
    SlotFilter old = f;
    auto x = uniformNoise (2048, 5);
    auto yOld = x;
    run (old, yOld, 0, 2048, true, 1, 2000.0f);
    SlotFilter::Instance fresh;
    fresh.isHighPass = false;
    fresh.slope = 3;
    for (auto& st : fresh.stages)
    {
        st.sampleRate = kRate;
        st.numChannels = 1;
        // With this state a low-pass stage is already at rest on a constant input of x[0].
        // Starting from zero would add a rise from silence to the new branch.
        st.ic2eq[0] = x[0];
    }
    SlotFilter::design (fresh, 2000.0);
    auto yNew = x;
    SlotFilter::runCascade (fresh, 0, yNew.data(), 2048);

    auto y = x;
    // The split at 700 falls inside the 960-sample fade, so the fade position has to carry over
    // from one block to the next.
    run (f, y, 0, 700, true, 3, 2000.0f);
    run (f, y, 700, 1348, true, 3, 2000.0f);
    for (int j = 0; j < 2048; ++j)
    {
        // The weight already moves on the first sample: 1 / 960 at j = 0, 0.5 at j = 479 and
        // exactly 1 at j = 959.
        const float w = j + 1 < 960 ? (float) (j + 1) / 960.0f : 1.0f;
        const float expected = yOld[(size_t) j] * (1.0f - w) + yNew[(size_t) j] * w;
        ASSERT_NEAR (y[(size_t) j], expected, 1e-5f) << j;
    }
    // A position of -1 means that no fade is running. By then the new slope's instance has become
    // the active one.
    EXPECT_EQ (f.fadePosition, -1);
    EXPECT_EQ (f.instances[f.activeInstance].slope, 3);
}

TEST (SlotFilter, SettledDcPassesASlopeChangeUnchanged)
{
    SlotFilter f;
    f.prepare (1, false, kRate);
    std::vector<float> x (48000, 0.75f);
    run (f, x, 0, 48000, true, 1, 500.0f);
    std::vector<float> y (2048, 0.75f);
    // Both filters should rest at 0.75, so any blend of them does too. A new instance started from
    // zero state would show up as a dip during the fade.
    run (f, y, 0, 2048, true, 3, 500.0f);
    for (float v : y)
        ASSERT_NEAR (v, 0.75f, 1e-5f);
}

TEST (SlotFilter, SlopeChangesWhileOffOrMidCrossfadeApplyAtOnceOnSwitchOn)
{
    for (bool midCrossfade : { false, true })
    {
        SlotFilter f;
        f.prepare (1, true, kRate);
        auto x = uniformNoise (2048, 6);
        run (f, x, 0, 2048, true, 1, 300.0f);
        if (midCrossfade)
        {
            // 100 samples are well short of the 960 a fade takes, so the filter is switched off
            // with two instances still in play.
            run (f, x, 0, 100, true, 3, 300.0f);
            ASSERT_GE (f.fadePosition, 0);
        }
        // In the first round of the loop the new slope arrives here, while the filter is off. In
        // the second it is already fading in.
        run (f, x, 0, 512, false, 3, 300.0f);
        auto a = uniformNoise (1024, 7), b = a;
        run (f, a, 0, 1024, true, 3, 300.0f);
        // Switching on goes straight to the requested slope, as there is no sounding output to
        // fade from.
        EXPECT_EQ (f.fadePosition, -1);

        SlotFilter fresh;
        fresh.prepare (1, true, kRate);
        run (fresh, b, 0, 1024, true, 3, 300.0f);
        EXPECT_EQ (a, b) << "midCrossfade " << midCrossfade;
    }
}

TEST (SlotFilter, CutoffIsClampedAndNonFiniteCutoffFallsBackToDefault)
{
    auto coefficients = [] (bool hp, int slope, double fc) {
        SlotFilter::Instance inst;
        inst.isHighPass = hp;
        inst.slope = slope;
        for (auto& st : inst.stages)
            st.sampleRate = kRate;
        inst.onePole.sampleRate = kRate;
        SlotFilter::design (inst, fc);
        // Covers both structures: slope 0 uses the one-pole coefficient, steeper slopes the
        // stages. Since NaN never equals itself, the comparison below would also catch a
        // coefficient that became NaN.
        return std::vector<double> { inst.stages[0].a1, inst.stages[0].a2, inst.stages[0].a3, inst.onePole.coefficient };
    };
    struct Case
    {
        bool hp;
        double given, equivalent;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Finite values are clamped to between 1 Hz and 0.49 of the sample rate, 0.49 * 48000 = 23520.
    // NaN and the infinities take the default for their kind, 20 Hz for high-pass and 20000 Hz for
    // low-pass, so -inf gives 20 and not 1.
    const Case cases[] = {
        { true, 0.5, 1.0 }, { false, 30000.0, 23520.0 }, { false, -5.0, 1.0 },
        { true, nan, 20.0 }, { false, nan, 20000.0 }, { false, inf, 20000.0 }, { true, -inf, 20.0 },
    };
    for (const auto& c : cases)
        for (int slope : { 0, 2 })
            EXPECT_EQ (coefficients (c.hp, slope, c.given), coefficients (c.hp, slope, c.equivalent))
                << c.given << (c.hp ? " high-pass" : " low-pass");

    // And through process: a NaN cutoff keeps the output finite.
    SlotFilter f;
    f.prepare (1, false, kRate);
    auto x = uniformNoise (512, 8);
    run (f, x, 0, 512, true, 2, std::numeric_limits<float>::quiet_NaN());
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (SlotFilter, NanInputPoisonsOnlyTheRestOfItsBlock)
{
    SlotFilter f, fresh;
    f.prepare (1, false, kRate);
    fresh.prepare (1, false, kRate);
    auto x = uniformNoise (256, 9);
    x[10] = std::numeric_limits<float>::quiet_NaN();
    run (f, x, 0, 256, true, 2, 1000.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (std::isfinite (x[(size_t) i]));
    // The NaN enters the filter's feedback at sample 10, so every later output in the block
    // depends on it.
    for (int i = 10; i < 256; ++i)
        EXPECT_TRUE (std::isnan (x[(size_t) i]));

    auto a = uniformNoise (256, 10), b = a;
    // The next block must match a filter that has never run, which means the spoilt state is
    // cleared back to zero and not merely made finite.
    run (f, a, 0, 256, true, 2, 1000.0f);
    run (fresh, b, 0, 256, true, 2, 1000.0f);
    EXPECT_EQ (a, b);
}

#if defined(__SSE2__)
TEST (SlotFilter, StereoPathEqualsTheChannelByChannelOne)
{
    // Every slope and kind, from running states, over two blocks.
    for (int slope = 0; slope < 4; ++slope)
        for (bool highPass : { true, false })
        {
            // single keeps separate state for channels 0 and 1 and runs them one after the other,
            // while stereo advances both together.
            SlotFilter::Instance single, stereo;
            for (auto* inst : { &single, &stereo })
            {
                inst->isHighPass = highPass;
                inst->slope = slope;
                for (auto& st : inst->stages)
                    st.sampleRate = kRate;
                inst->onePole.sampleRate = kRate;
                SlotFilter::design (*inst, 900.0);
            }
            auto left = uniformNoise (300, 50u + (unsigned) slope), right = uniformNoise (300, 60u + (unsigned) slope);
            auto left2 = left, right2 = right;
            // Blocks of 137 and 163 samples make up the 300. The second starts from the state the
            // first left behind, so a difference in stored state would show there.
            for (int start : { 0, 137 })
            {
                const int len = start == 0 ? 137 : 163;
                SlotFilter::runCascade (single, 0, left.data() + start, len);
                SlotFilter::runCascade (single, 1, right.data() + start, len);
                SlotFilter::runCascadeStereo (stereo, left2.data() + start, right2.data() + start, len);
            }
            EXPECT_EQ (left, left2) << slope << highPass;
            EXPECT_EQ (right, right2) << slope << highPass;
        }
}
#endif
