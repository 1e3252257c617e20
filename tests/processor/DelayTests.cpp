/*
 * Feeds impulses, noise and extreme values to a Delay and checks when echoes arrive, how loud they
 * can get and what the setters store. Most tests start from voicedDelay(), which prepares the
 * delay before applying its settings. An impulse at index 0 stays in the output as the dry signal,
 * so echo searches start at index 1. The loop saturation is tested alone and again through the
 * whole effect, where every vector width must match the scalar bits. The logarithm is checked
 * against the standard library, down to subnormal numbers.
 */
#include "processor/Delay.h"

#include "support/AllocationCounter.h"
#include "support/SimdWidths.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
/** The processor's voicing: one full tap, about 4155.8 Hz damping, 10 ms spread, unit output gain. */
std::unique_ptr<Delay> voicedDelay (double fs, float timeMs, float feedback, int channels = 2)
{
    auto d = std::make_unique<Delay>();
    d->prepare (fs, 512, channels);
    d->setDamping ((float) (16000.0 * std::pow (0.05, 0.45)));
    d->setSpread (10.0f);
    d->setOutputGain (1.0f);
    d->setTime (timeMs);
    d->setFeedback (feedback);
    return d;
}

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (int n) : l ((std::size_t) n, 0.0f), r ((std::size_t) n, 0.0f) {}
    float* ptrs[2];
    float* const* channels() { ptrs[0] = l.data(); ptrs[1] = r.data(); return ptrs; }
};

// Returns -1 when nothing but zeros is left, which the reset test uses as its sign of complete
// silence.
int firstNonZero (const std::vector<float>& v, int from)
{
    for (int i = from; i < (int) v.size(); ++i)
        if (v[(std::size_t) i] != 0.0f)
            return i;
    return -1;
}
} // namespace

TEST (Delay, NoteValuesInBeats)
{
    // A time in milliseconds is beats * 60000 / bpm, so 0.75 beats at 120 bpm last 375 ms. Entries
    // are compared by index, so the order of the table is fixed as well.
    const float expected[13] { 4.0f, 3.0f, 2.0f, 1.3333334f, 1.5f, 1.0f, 0.6666667f, 0.75f, 0.5f, 0.33333334f, 0.375f, 0.25f, 0.16666667f };
    for (int i = 0; i < 13; ++i)
        EXPECT_FLOAT_EQ (tarnwell::kDelayNoteBeats[i], expected[i]) << i;
}

TEST (Delay, LinesAreSizedForSixSecondsAndThirtyOneMilliseconds)
{
    Delay d;
    d.prepare (48000.0, 512, 2);
    EXPECT_TRUE (d.isPrepared());
    // 6.1 s at 48 kHz are 292800 samples and 31 ms are 1488; each line is 8 samples longer than
    // that. The 6.1 s match the 6100 ms limit of setTime().
    EXPECT_EQ (d.getMainLength(), 292808);
    EXPECT_EQ (d.getSpreadLength(), 1496);

    for (double fs : { 999.0, 800000.0, std::nan ("") })
    {
        Delay bad;
        bad.prepare (fs, 512, 2);
        EXPECT_FALSE (bad.isPrepared()) << fs;
        Stereo s (64);
        s.l[0] = 1.0f;
        bad.process (s.channels(), 2, 64);
        EXPECT_EQ (s.l[0], 1.0f);
    }
    Delay noBlock;
    noBlock.prepare (48000.0, 0, 2);
    EXPECT_FALSE (noBlock.isPrepared());
}

TEST (Delay, SettersClampAndIgnoreNonFiniteValues)
{
    Delay d;
    struct Case
    {
        float requested;
        float stored;
    };
    // The cases share one Delay, so their order matters: NaN and INFINITY are expected to leave
    // the 1.0 stored by the case before. INFINITY is ignored, not clamped to 6100.
    for (const auto& c : { Case { 12000.0f, 6100.0f }, Case { 0.5f, 1.0f }, Case { std::nanf (""), 1.0f },
                           Case { INFINITY, 1.0f }, Case { 250.0f, 250.0f }, Case { -3.0f, 1.0f } })
    {
        d.setTime (c.requested);
        EXPECT_EQ (d.getTime(), c.stored) << c.requested;
    }
    d.setFeedback (3.0f);
    EXPECT_EQ (d.getFeedback(), 1.0f);
    d.setFeedback (std::nanf (""));
    EXPECT_EQ (d.getFeedback(), 1.0f);

    // A change within the float tolerance is no change; exactly 0 always is one.
    d.setTime (500.0f);
    const float tail = d.getTailSeconds();
    // This is the next float above 500, about 0.00003 away.
    d.setTime (500.00003f);
    EXPECT_EQ (d.getTime(), 500.0f);
    EXPECT_EQ (d.getTailSeconds(), tail);
    d.setFeedback (1e-30f);
    EXPECT_EQ (d.getFeedback(), 1e-30f);
    // The step from 1e-30 is tiny, yet it must be stored, because a feedback of exactly 0 means a
    // single echo.
    d.setFeedback (0.0f);
    EXPECT_EQ (d.getFeedback(), 0.0f);
}

TEST (Delay, TailLength)
{
    struct Case
    {
        float timeMs;
        float feedback;
        double tail;
    };
    // The number of passes until the echo falls to 0.001 (-60 dB), plus the first one. For 0.35
    // that is 6.58 + 1 = 7.58, so 350 ms give about 2.65 s, and 10 ms more are added.
    const double repeats35 = std::log2 (0.001) / std::log2 (0.35) + 1.0;
    // Feedback 1 never decays and its logarithm is 0, so the formula can't be used and a fixed
    // million seconds stands in. Feedback 0 leaves one echo: 0.5 + 0.01 s.
    for (const auto& c : { Case { 500.0f, 1.0f, 1000000.01 }, Case { 500.0f, 0.0f, 0.51 }, Case { 350.0f, 0.35f, 0.35 * repeats35 + 0.01 },
                           Case { 6100.0f, 0.99f, 6.1 * (std::log2 (0.001) / std::log2 (0.99) + 1.0) + 0.01 } })
    {
        auto d = voicedDelay (48000.0, c.timeMs, c.feedback);
        EXPECT_NEAR (d->getTailSeconds(), c.tail, c.tail * 1e-6) << c.timeMs << " " << c.feedback;
    }
    EXPECT_NEAR (repeats35, 7.58, 0.01);
}

TEST (Delay, SpreadDelaysTheSecondChannelFromTheFirstBlockOn)
{
    auto d = voicedDelay (48000.0, 100.0f, 0.0f);
    Stereo s (12000);
    s.l[0] = s.r[0] = 1.0f;
    // Blocks stay within the prepared 512 samples; the last one has 224.
    for (int start = 0; start < 12000; start += 512)
    {
        float* ptrs[2] { s.l.data() + start, s.r.data() + start };
        d->process (ptrs, 2, std::min (512, 12000 - start));
    }
    const int firstLeft = firstNonZero (s.l, 1);
    const int firstRight = firstNonZero (s.r, 1);
    EXPECT_NEAR (firstLeft, 4800, 1);
    // The 10 ms spread is 480 samples at 48 kHz, on top of the 4800 for 100 ms.
    EXPECT_NEAR (firstRight, 4800 + 480, 1);
}

TEST (Delay, NonFiniteInputPassesButNeverEntersTheLoop)
{
    auto d = voicedDelay (48000.0, 10.0f, 0.9f);
    Stereo s (48000);
    s.l[0] = s.r[0] = 0.5f;
    // The loop is 480 samples long, so a NaN that got in at 1000 would come back from about 1480
    // on.
    s.l[1000] = std::nanf ("");
    s.r[2000] = -INFINITY;
    d->process (s.channels(), 2, 48000);
    EXPECT_TRUE (std::isnan (s.l[1000]));
    EXPECT_EQ (s.r[2000], -INFINITY);
    for (int i = 0; i < 48000; ++i)
    {
        if (i != 1000)
        {
            ASSERT_TRUE (std::isfinite (s.l[(std::size_t) i])) << i;
        }
        if (i != 2000)
        {
            ASSERT_TRUE (std::isfinite (s.r[(std::size_t) i])) << i;
        }
    }
    float later = 0.0f;
    // Repeats of the opening impulse fall near 2880 and 3360. Finding them shows that the bad
    // samples were kept out without silencing the loop.
    for (int i = 2800; i < 3400; ++i)
        later = std::max (later, std::abs (s.l[(std::size_t) i]));
    EXPECT_GT (later, 0.01f) << "echoes still ring";
}

TEST (Delay, LoopIsBoundedForHugeInput)
{
    auto d = voicedDelay (48000.0, 5.0f, 1.0f);
    Stereo s (20000);
    for (int i = 0; i < 20000; ++i)
        s.l[(std::size_t) i] = s.r[(std::size_t) i] = (i % 3 == 0) ? 1e30f : -1e30f;
    const Stereo in = s;
    d->process (s.channels(), 2, 20000);
    for (int i = 0; i < 20000; ++i)
    {
        // Floats near 1e30 are about 7.6e22 apart, so an echo below 1 vanishes in the sum and the
        // output can differ from the input only by rounding.
        ASSERT_LE (std::abs (s.l[(std::size_t) i] - in.l[(std::size_t) i]), 1e24f);  // float spacing at 1e30
        ASSERT_TRUE (std::isfinite (s.l[(std::size_t) i]));
    }
    // After the huge burst, silence in: every echo is at most 1/1.2 in magnitude.
    Stereo quiet (20000);
    d->process (quiet.channels(), 2, 20000);
    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_LE (std::abs (quiet.l[(std::size_t) i]), 0.8333334f) << i;
        ASSERT_LE (std::abs (quiet.r[(std::size_t) i]), 0.8333334f) << i;
    }
}

TEST (Delay, TempoExtremesGiveUsableTimes)
{
    for (double bpm : { 1000.0, 300.0, 120.0, 20.0, 1.0, 1e-6 })
    {
        for (float beats : tarnwell::kDelayNoteBeats)
        {
            // The requests run from 10 ms (a sixth of a beat at 1000 bpm) to 2.4e11 ms (four beats
            // at 1e-6 bpm), so the slow tempos depend on the clamp to 6100 ms.
            auto d = voicedDelay (48000.0, (float) (beats * 60000.0 / bpm), 0.5f);
            EXPECT_GE (d->getTime(), 1.0f);
            EXPECT_LE (d->getTime(), 6100.0f);
            EXPECT_TRUE (std::isfinite (d->getTailSeconds()));
            Stereo s (1024);
            s.l[0] = s.r[0] = 1.0f;
            d->process (s.channels(), 2, 1024);
            for (float v : s.l)
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}

TEST (Delay, ResetClearsAndChannelCountChangesRetireLines)
{
    auto d = voicedDelay (48000.0, 10.0f, 0.8f);
    Stereo s (2048);
    s.l[0] = s.r[0] = 1.0f;
    d->process (s.channels(), 2, 2048);
    d->reset();
    // With silence going in, any sound coming out must have been left in the lines. 4096 samples
    // span eight 480-sample repeats.
    Stereo silent (4096);
    d->process (silent.channels(), 2, 4096);
    EXPECT_EQ (firstNonZero (silent.l, 0), -1);

    // Ringing on two channels, then one: channel 1's echoes are gone when it comes back.
    Stereo again (2048);
    again.l[0] = again.r[0] = 1.0f;
    d->process (again.channels(), 2, 2048);
    std::vector<float> mono (2048, 0.0f);
    float* m[1] { mono.data() };
    d->process (m, 1, 2048);
    Stereo back (4096);
    d->process (back.channels(), 2, 4096);
    EXPECT_EQ (firstNonZero (back.r, 0), -1);
    // The first channel took part in the mono call, so its echoes must go on; dropping a channel
    // retires only that channel's line.
    EXPECT_NE (firstNonZero (back.l, 0), -1);
}

TEST (Delay, HostileRatesWithoutAllocation)
{
    for (double fs : { 1000.0, 8000.0, 44100.0, 96000.0, 384000.0 })
    {
        auto d = voicedDelay (fs, 250.0f, 0.6f);
        Stereo s (256);
        AllocationCounter::Scope scope;
        for (int block = 0; block < 50; ++block)
        {
            for (int i = 0; i < 256; ++i)
                s.l[(std::size_t) i] = s.r[(std::size_t) i] = (i % 9 == 0) ? 3e38f : 0.1f;
            // Every tenth block asks for NaN and keeps the time before it; the others sweep from
            // 101 to 4901 ms, moving the read point far between blocks.
            d->setTime (block % 10 == 0 ? std::nanf ("") : 1.0f + (float) block * 100.0f);
            d->setFeedback (block % 7 == 0 ? INFINITY : 0.1f * (float) (block % 11));
            d->process (s.channels(), block % 4 == 0 ? 1 : 2, 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (s.l[(std::size_t) i])) << fs;
        }
        // Channel counts of 0 and 3 and a null pointer must return without crashing or allocating.
        d->process (s.channels(), 0, 256);
        d->process (s.channels(), 3, 256);
        d->process (nullptr, 1, 256);
        EXPECT_EQ (scope.finish(), 0u) << fs;
    }
}

TEST (Delay, Log2)
{
    EXPECT_EQ (log2Double (1.0), 0.0);
    // Starts at the smallest subnormal, 2^-1074, where the exponent bits alone don't give the
    // power. Steps of 7 end at 2^1019.
    for (int e = -1074; e <= 1023; e += 7)
        ASSERT_NEAR (log2Double (std::ldexp (1.0, e)), (double) e, 1e-12 * std::max (1, std::abs (e))) << e;
    for (double x : { 0.001, 0.35, 0.7071, 3.0, 1e-310, 12345.678, 1e300 })
        EXPECT_NEAR (log2Double (x), std::log2 (x), 4e-16 * std::max (1.0, std::abs (std::log2 (x)))) << x;
    EXPECT_EQ (log2Double (0.0), -INFINITY);
    EXPECT_EQ (log2Double (INFINITY), INFINITY);
    EXPECT_TRUE (std::isnan (log2Double (-1.0)));
    EXPECT_TRUE (std::isnan (log2Double (std::nan (""))));
}

TEST (Delay, LoopSaturationGivesTheSameBitsAtEveryVectorWidth)
{
    // Both sides of each branch of the saturation (series, exponential, clipped), the
    // non-finite inputs, and a count that leaves tails after the vector groups.
    std::vector<float> u { 0.0f, -0.0f, 1e-30f, -1e-30f, 0.0625f, std::nextafter (0.0625f, 0.0f), -0.0625f, 0.3f, -0.7f,
                           1.0f, -3.5f, 7.0f, -11.0f, 19.99f, 20.0f, std::nextafter (20.0f, 30.0f), -20.5f, 1e30f, -1e30f,
                           INFINITY, -INFINITY, std::nanf ("") };
    unsigned seed = 5;
    // Tops the list up to 61 with values from -4 up to just under 4. 61 leaves a tail after groups
    // of four or eight floats, and counts of 2 and 1 are tail only.
    while (u.size() < 61)
    {
        seed = seed * 1664525u + 1013904223u;
        u.push_back (((float) ((seed >> 8) & 0xffff) / 32768.0f - 1.0f) * 4.0f);
    }
    const int n = (int) u.size();
    std::vector<float> scalar ((std::size_t) n);
    delayLoopSaturate (u.data(), scalar.data(), n, SimdLevel::scalar);
    // Entry 8 is -0.7 and gives tanh(-0.7) / 1.2, about -0.504. Entry 17 is 1e30 and gives exactly
    // the ceiling 1/1.2, the bound LoopIsBoundedForHugeInput relies on.
    EXPECT_NEAR (scalar[8], 0.8333333f * std::tanh (-0.7f), 1e-6f);
    EXPECT_EQ (scalar[17], 0.8333333f);
    for (auto level : { SimdLevel::sse2, SimdLevel::avx2 })
        for (int count : { n, n - 1, 2, 1 })
        {
            std::vector<float> out ((std::size_t) count);
            delayLoopSaturate (u.data(), out.data(), count, level);
            // The shorter counts are compared with the start of the full scalar run, so a value's
            // result may not depend on whether it falls in a vector group or in the tail.
            EXPECT_EQ (std::memcmp (out.data(), scalar.data(), sizeof (float) * (std::size_t) count), 0) << (int) level << " " << count;
        }
}

TEST (Delay, EveryVectorWidthGivesTheSameBits)
{
    // A short time whose reads reach into the same block, a long one, extra taps, loud input
    // and a mono stretch, at the scalar width and the vector ones.
    expectSameBitsAtEveryWidth ([] (SimdLevel level) {
        // 2 ms are 96 samples, so a 200-sample block reads back what it wrote itself; a vector
        // group must not read ahead of its own writes.
        auto d = voicedDelay (48000.0, 2.0f, 0.9f);
        d->setSimdLevel (level);
        std::vector<float> out;
        for (int block = 0; block < 80; ++block)
        {
            const int n = block % 2 == 0 ? 37 : 200;
            // 40 ms are 1920 samples, longer than any block here, so from now on reads come from
            // earlier blocks.
            if (block == 20)
                d->setTime (40.0f);
            if (block == 50)
                d->setTap (1, { 0.3f, 0.6f, -0.4f });
            // The first ten blocks are 40 times louder than the rest, to drive the loop saturation
            // hard before the quiet stretch.
            const float scale = block < 10 ? 20.0f : 0.5f;
            Stereo s (n);
            s.l = uniformNoise ((std::size_t) n, (unsigned) (2 * block), scale);
            s.r = uniformNoise ((std::size_t) n, (unsigned) (2 * block + 1), scale);
            d->process (s.channels(), block >= 30 && block < 33 ? 1 : 2, n);
            out.insert (out.end(), s.l.begin(), s.l.end());
            out.insert (out.end(), s.r.begin(), s.r.end());
        }
        return out;
    });
}
