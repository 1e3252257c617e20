/*
 * Drives the input stage alone and checks its pre-delay, mono sum, flushing of tiny values, slope
 * changes and removal of DC. A stage is prepared with a rate, then configured with slope, a snap
 * flag, pre-delay in ms and cutoff; without snap, a new slope fades in while samples are
 * processed. The last test holds the block form of process against the single-sample form.
 */
#include "reverb/InputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using quillstrand::space::engines::InputStage;

TEST (InputStage, PreDelayInSamples)
{
    struct Case
    {
        double ms;
        int samples;
    };
    // At 48 kHz, 10 ms is 480 samples. Zero, negative, NaN and 0.02 ms (0.96 samples) all end at
    // the minimum of 1, and both 100 and 250 ms give the maximum of 4800.
    for (const auto& c : { Case { 10.0, 480 }, Case { 0.0, 1 }, Case { -5.0, 1 }, Case { 0.02, 1 },
                           Case { 250.0, 4800 }, Case { 100.0, 4800 }, Case { std::nan (""), 1 } })
    {
        InputStage s;
        s.prepare (48000.0);
        s.configure (12, true, c.ms, 150.0);
        EXPECT_EQ (s.getPreDelaySamples(), c.samples) << c.ms;

        // An impulse comes out exactly that many samples later (the high-pass is bypassed by a 1 Hz cutoff).
        s.configure (12, true, c.ms, 1.0);
        s.reset();
        int peakAt = -1;
        float peak = 0.0f;
        for (int i = 0; i < 5000; ++i)
        {
            const float y = s.process (i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
            // The strict comparison keeps the first of equal peaks, and peakAt stays -1 if the
            // output is silent.
            if (std::abs (y) > peak)
            {
                peak = std::abs (y);
                peakAt = i;
            }
        }
        EXPECT_EQ (peakAt, c.samples) << c.ms;
    }
}

TEST (InputStage, UnpreparedStagePassesTheMonoSumOneSampleLate)
{
    InputStage s;
    EXPECT_EQ (s.process (0.5f, 0.25f), 0.0f);
    // This is the previous call's sum, (0.5 + 0.25) / 2. The values are exact in binary, so
    // equality can be demanded.
    EXPECT_EQ (s.process (-1.0f, 0.0f), 0.375f);
    EXPECT_EQ (s.process (0.0f, 0.0f), -0.5f);
}

TEST (InputStage, TinyInputIsStoredAsZero)
{
    InputStage s;
    s.process (1e-16f, 0.0f);
    EXPECT_EQ (s.ring[0], 0.0f);
    // The first mono sum, 5e-17, is stored as zero; this one, 1e-14, is large enough to be kept.
    s.process (1e-14f, 1e-14f);
    EXPECT_EQ (s.ring[1], 1e-14f);
}

TEST (InputStage, SlopesGlideWithoutSnapAndNothingChangesOnARepeat)
{
    InputStage s;
    s.prepare (48000.0);
    s.configure (12, true, 10.0, 150.0);
    EXPECT_EQ (s.getVariant(), 2);
    const double a1 = s.hp12.a1;

    // Repeating the same settings without snap must not start a fade.
    s.configure (12, false, 10.0, 150.0);
    EXPECT_TRUE (s.isSettled());
    EXPECT_EQ (s.hp12.a1, a1);

    s.configure (24, false, 10.0, 150.0);
    EXPECT_EQ (s.getVariant(), 3);
    EXPECT_FALSE (s.isSettled());
    int samples = 0;
    // The cap turns a fade that never settles into a failure instead of an endless loop.
    while (! s.isSettled() && samples < 48000)
    {
        s.process (0.1f, 0.1f);
        ++samples;
    }
    EXPECT_TRUE (s.isSettled());
    // At 48 kHz 3 ms is 144 samples, so the bounds are about 2 and 21 time constants.
    EXPECT_GT (samples, 300);   // a few time constants of 3 ms
    EXPECT_LT (samples, 3000);
    // The weights must land exactly on 1 and 0 once settled, not merely come close.
    EXPECT_EQ (s.getWeights()[3], 1.0f);
    EXPECT_EQ (s.getWeights()[2], 0.0f);

    s.configure (6, true, 10.0, 150.0);
    EXPECT_EQ (s.getVariant(), 1);
    EXPECT_TRUE (s.isSettled());
}

TEST (InputStage, HighPassRemovesDc)
{
    for (int slope : { 6, 12, 24 })
    {
        InputStage s;
        s.prepare (48000.0);
        s.configure (slope, true, 10.0, 150.0);
        float y = 1.0f;
        for (int i = 0; i < 48000; ++i)
            y = s.process (1.0f, 1.0f);
        // Only the last sample of one second counts, after the response to the initial step has
        // died away.
        EXPECT_NEAR (y, 0.0f, 1e-3f) << slope;
    }
}

TEST (InputStage, RunsGiveWhatSamplesGive)
{
    // Every slope, pre-delays below and above the run length, an unprepared stage, and a slope
    // change without snap partway, against the same input one sample at a time.
    struct Case
    {
        int slope;
        double preDelayMs;
        bool prepared;
    };
    for (const auto& c : { Case { 6, 10.0, true }, Case { 12, 0.0, true }, Case { 24, 100.0, true }, Case { 12, 2.0, false } })
    {
        InputStage runs, samples;
        if (c.prepared)
        {
            runs.prepare (48000.0);
            samples.prepare (48000.0);
        }
        for (auto* s : { &runs, &samples })
            s->configure (c.slope, true, c.preDelayMs, 150.0);

        std::vector<float> left (6000), right (6000), fromRuns (6000);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = (float) std::sin (0.05 * (double) i) * (i < 3000 ? 1.0f : 1e-17f);
            right[i] = (float) std::cos (0.11 * (double) i);
        }
        const int lengths[] { 1, 37, 255, 64, 900, 3 };
        bool switched = false;
        for (int start = 0, k = 0; start < (int) left.size(); ++k)
        {
            // The run lengths add up to 1260, so the first start past 3000 is 3777. Both stages
            // change there, between runs, so the switch falls on the same sample in each.
            if (start > 3000 && ! switched)
            {
                for (auto* s : { &runs, &samples })
                    s->configure (c.slope == 24 ? 6 : 24, false, c.preDelayMs, 150.0);
                switched = true;
            }
            const int n = std::min (lengths[k % 6], (int) left.size() - start);
            runs.process (left.data() + start, right.data() + start, fromRuns.data() + start, n);
            for (int i = start; i < start + n; ++i)
                ASSERT_EQ (samples.process (left[(std::size_t) i], right[(std::size_t) i]), fromRuns[(std::size_t) i]) << c.slope << " at " << i;
            start += n;
        }
    }
}
