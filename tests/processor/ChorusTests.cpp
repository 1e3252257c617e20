/*
 * Drives the Chorus through prepare(), setParameters(), reset() and an in-place process(), then
 * checks the samples and the few state getters. Expected output comes from properties rather than
 * stored audio: zero mix returns the input exactly, silence in gives silence out, an impulse shows
 * how close the read point comes. Inputs are built from fixed seeds, so runs repeat exactly. The
 * last two tests hold the vector code to the scalar result bit for bit, first for the LFO alone
 * and then for the whole effect.
 */
#include "processor/Chorus.h"

#include "dsp/FastSine.h"
#include "support/AllocationCounter.h"
#include "support/SimdWidths.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// One amount drives the first two settings together: 0.8 gives 2.4 and 0.8, and 0 turns both to
// zero. The second is the mix, which getMixTarget() reads back.
ChorusParams amountParams (float a)
{
    return { 3.0f * a, a, 0.7f, 200.0f, 8.0f };
}

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (int n, float value = 0.0f) : l ((std::size_t) n, value), r ((std::size_t) n, value) {}
    float* ptrs[2];
    // The pointers are set again on each call, so they stay right after a Stereo is copied or one
    // of its vectors is replaced.
    float* const* channels() { ptrs[0] = l.data(); ptrs[1] = r.data(); return ptrs; }
    int size() const { return (int) l.size(); }
};

// The seed is taken by value, so equal seeds give equal noise. Sixteen bits of the state map to -1
// up to just under 1: 0 gives -1 and 65535 gives about 0.99997.
void fillNoise (std::vector<float>& v, unsigned seed)
{
    for (auto& s : v)
    {
        seed = seed * 1664525u + 1013904223u;
        s = (float) ((seed >> 8) & 0xffff) / 32768.0f - 1.0f;
    }
}
} // namespace

TEST (Chorus, TailConstant)
{
    EXPECT_EQ ((double) Chorus::tailSeconds, 0.07101265341043472);
}

TEST (Chorus, RejectsRatesAndBlockSizesItCannotServe)
{
    struct Case
    {
        double fs;
        int block;
    };
    // 7999 Hz lies just under the 8000 Hz that RingLengthFollowsTheRate accepts. NaN has its own
    // case because it compares false with every limit, so a plain "too low or too high" check
    // would let it in.
    for (const auto& c : { Case { 7999.0, 512 }, Case { 800000.0, 512 }, Case { 48000.0, 0 }, Case { std::nan (""), 512 } })
    {
        Chorus ch;
        ch.prepare (c.fs, c.block, 2);
        EXPECT_FALSE (ch.isPrepared()) << c.fs;
        ch.setParameters (amountParams (1.0f));
        Stereo s (256, 0.5f);
        // An unprepared chorus must still take settings and audio, and leave the buffer as it was.
        ch.process (s.channels(), 2, 256);
        for (float v : s.l)
            ASSERT_EQ (v, 0.5f);
    }
}

TEST (Chorus, RingLengthFollowsTheRate)
{
    struct Case
    {
        double fs;
        int length;
    };
    // Each length is a power of two. At 48 kHz 2048 samples hold 42.7 ms; at 8 kHz 512 hold 64 ms,
    // where 256 would hold only 32 ms.
    for (const auto& c : { Case { 48000.0, 2048 }, Case { 192000.0, 8192 }, Case { 8000.0, 512 }, Case { 44100.0, 2048 } })
    {
        Chorus ch;
        ch.prepare (c.fs, 256, 2);
        EXPECT_TRUE (ch.isPrepared());
        EXPECT_EQ (ch.getRingLength(), c.length) << c.fs;
    }
}

TEST (Chorus, AmountZeroIsExactlyDryOnceTheRampHasRun)
{
    Chorus ch;
    ch.prepare (48000.0, 512, 2);
    ch.setParameters (amountParams (0.8f));
    ch.reset();
    Stereo s (512);
    fillNoise (s.l, 1);
    fillNoise (s.r, 2);
    ch.process (s.channels(), 2, 512);
    EXPECT_FALSE (ch.isIdle());

    ch.setParameters (amountParams (0.0f));
    for (int block = 0; block < 2; ++block)  // 1024 samples > the 960-sample mix ramp
    {
        // Only the left channel gets new noise; the right runs on the previous block's output.
        // Neither is compared, as these blocks serve only to let the ramp finish.
        fillNoise (s.l, 3);
        ch.process (s.channels(), 2, 512);
    }
    EXPECT_TRUE (ch.isIdle());

    Stereo in (512);
    fillNoise (in.l, 4);
    fillNoise (in.r, 5);
    // process() overwrites its buffer, so the input is kept apart for the exact comparison.
    Stereo out = in;
    ch.process (out.channels(), 2, 512);
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
}

TEST (Chorus, RestartFromIdleStartsFromClearedLines)
{
    Chorus ch;
    ch.prepare (48000.0, 512, 2);
    ch.setParameters (amountParams (1.0f));
    ch.reset();
    // 2048 samples are as long as the ring at 48 kHz, so the loud signal can fill it completely.
    // The call is also four times the prepared block size, which process() has to cope with.
    Stereo loud (2048, 0.9f);
    ch.process (loud.channels(), 2, 2048);

    ch.setParameters (amountParams (0.0f));
    // This silence can't be relied on to flush the ring: the mix ramp lasts 960 samples, fewer
    // than half of the ring's 2048.
    Stereo silence (2048);
    ch.process (silence.channels(), 2, 2048);
    ASSERT_TRUE (ch.isIdle());

    // Back on: silence in gives exact silence out, so nothing of the old signal is left.
    ch.setParameters (amountParams (1.0f));
    Stereo quiet (2048);
    ch.process (quiet.channels(), 2, 2048);
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ (quiet.l[(std::size_t) i], 0.0f) << i;
        ASSERT_EQ (quiet.r[(std::size_t) i], 0.0f) << i;
    }
}

TEST (Chorus, NonFiniteInputPassesDryButNeverReachesTheWetPath)
{
    Chorus ch;
    ch.prepare (48000.0, 4096, 2);
    ch.setParameters (amountParams (1.0f));
    ch.reset();
    Stereo s (4096, 0.0f);
    fillNoise (s.l, 9);
    fillNoise (s.r, 10);
    // The bad samples sit at different places in the two channels, so the loop below also catches
    // one leaking across: s.l[200] and s.r[100] must be finite.
    s.l[100] = std::nanf ("");
    s.r[200] = INFINITY;
    ch.process (s.channels(), 2, 4096);
    EXPECT_TRUE (std::isnan (s.l[100]));
    EXPECT_EQ (s.r[200], INFINITY);
    for (int i = 0; i < 4096; ++i)
    {
        if (i != 100)
        {
            ASSERT_TRUE (std::isfinite (s.l[(std::size_t) i])) << i;
        }
        if (i != 200)
        {
            ASSERT_TRUE (std::isfinite (s.r[(std::size_t) i])) << i;
        }
    }
}

TEST (Chorus, StereoUsesSineAndCosineOfOnePhaseAndMonoTheSine)
{
    Chorus stereo, mono;
    stereo.prepare (48000.0, 8192, 2);
    mono.prepare (48000.0, 8192, 1);
    for (auto* c : { &stereo, &mono })
    {
        c->setParameters (amountParams (1.0f));
        c->reset();
    }
    Stereo s (8192);
    fillNoise (s.l, 21);
    // Both channels carry the same noise, so a difference between the outputs can only come from
    // their modulation. The mono copy is taken before process() overwrites s.l.
    s.r = s.l;
    std::vector<float> m = s.l;
    stereo.process (s.channels(), 2, 8192);
    float* mp[1] { m.data() };
    mono.process (mp, 1, 8192);

    EXPECT_EQ (m, s.l);
    EXPECT_NE (s.l, s.r);
}

TEST (Chorus, SoftLimitKeepsTheReadPointAMillisecondBehind)
{
    // Depth 10 ms around a 5 ms centre: without the limit the read point would cross the write point.
    const ChorusParams extreme { 10.0f, 1.0f, 10.0f, 100.0f, 5.0f };
    int earliest = 1 << 30;
    for (int offset = 0; offset < 4800; offset += 75)  // one LFO period at 10 Hz
    {
        Chorus ch;
        ch.prepare (48000.0, 8192, 1);
        ch.setParameters (extreme);
        ch.reset();
        // The silent run-up moves the LFO to a new phase before the impulse, in 64 steps of 75
        // samples. Its 1000 extra samples outlast the 960-sample mix ramp, so the wet signal is at
        // full level.
        std::vector<float> pre ((std::size_t) (1000 + offset), 0.0f);
        float* p[1] { pre.data() };
        ch.process (p, 1, (int) pre.size());

        std::vector<float> x (600, 0.0f);
        x[0] = 1.0f;
        float* q[1] { x.data() };
        ch.process (q, 1, (int) x.size());
        // Index 0 is the impulse itself. The ring held only silence before it, so the first later
        // non-zero sample is the earliest wet arrival.
        for (int i = 1; i < (int) x.size(); ++i)
        {
            if (x[(std::size_t) i] != 0.0f)
            {
                earliest = std::min (earliest, i);
                break;
            }
        }
    }
    EXPECT_GE (earliest, 46);   // about 1 ms at 48 kHz, less the interpolator's look-ahead
    // 60 samples are 1.25 ms. If no echo were found, earliest would keep its huge starting value
    // and fail here.
    EXPECT_LT (earliest, 60);   // and the limit is actually reached
}

TEST (Chorus, NonFiniteSettingsAreIgnored)
{
    Chorus ch;
    ch.prepare (48000.0, 512, 2);
    ch.setParameters (amountParams (0.5f));
    const float nan = std::nanf ("");
    ch.setParameters ({ nan, INFINITY, nan, -INFINITY, nan });
    EXPECT_EQ (ch.getMixTarget(), 0.5f);
    // A finite value out of range is clamped instead of ignored: a mix of 7 becomes 1.
    ch.setParameters ({ 0.0f, 7.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (ch.getMixTarget(), 1.0f);
}

TEST (Chorus, HostileInputAndRatesStayFiniteWithoutAllocation)
{
    for (double fs : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        Chorus ch;
        ch.prepare (fs, 512, 2);
        ch.setParameters (amountParams (1.0f));
        Stereo s (512);
        // Counting starts after prepare() and the buffers, which may allocate; from here on
        // nothing may.
        AllocationCounter::Scope scope;
        for (int block = 0; block < 40; ++block)
        {
            // Multiples of 5 get 1e30, other multiples of 7 get NaN: 0 and 35 are huge, 7 is NaN.
            // NaN passes through dry, so the check below rules out only infinities.
            for (int i = 0; i < 512; ++i)
                s.l[(std::size_t) i] = s.r[(std::size_t) i] = (i % 5 == 0) ? 1e30f : (i % 7 == 0 ? std::nanf ("") : 0.3f);
            if (block == 20)
                ch.setParameters ({ std::nanf (""), 0.2f, 1e9f, -1e9f, 1e9f });
            ch.process (s.channels(), block % 3 == 0 ? 1 : 2, 512);
            for (int i = 0; i < 512; ++i)
                ASSERT_FALSE (std::isinf (s.l[(std::size_t) i])) << fs;
        }
        ch.process (s.channels(), 0, 512);
        ch.process (s.channels(), 3, 512);
        ch.process (nullptr, 2, 512);
        EXPECT_EQ (scope.finish(), 0u) << fs;
    }
}

TEST (Chorus, LfoGivesFastSinAndFastCosAtEveryVectorWidth)
{
    // Each quadrant and its edges, negative and large angles, the reduction's limit and NaN,
    // and a count that leaves tails after the vector groups.
    const double halfPi = 1.5707963267948966;
    std::vector<double> angles { 0.0, -0.0, halfPi, std::nextafter (halfPi, 0.0), 2.0 * halfPi, 3.0 * halfPi, 4.0 * halfPi,
                                 -0.3, -5.0, 1e6, -6.5e6, 16777215.0, 16777216.0, -16777216.0, INFINITY, std::nan ("") };
    // Fills the list from 16 to 45 angles. 45 is one more than a multiple of four, so both two and
    // four doubles at a time leave a tail, while 44 leaves none and 1 is all tail.
    for (int i = 0; (int) angles.size() < 45; ++i)
        angles.push_back (0.1490116 * i);
    const int n = (int) angles.size();
    for (auto level : { SimdLevel::scalar, SimdLevel::sse2, SimdLevel::avx2 })
        for (int count : { n, n - 1, 1 })
        {
            std::vector<double> s ((std::size_t) count), c ((std::size_t) count);
            chorusLfo (angles.data(), s.data(), c.data(), count, level);
            for (int i = 0; i < count; ++i)
            {
                const double x = angles[(std::size_t) i], es = fastSin (x), ec = fastCos (x);
                // Bytes are compared because == would treat 0.0 and -0.0 as equal and a NaN as
                // different from itself.
                ASSERT_EQ (std::memcmp (&s[(std::size_t) i], &es, sizeof es), 0) << (int) level << " " << x;
                ASSERT_EQ (std::memcmp (&c[(std::size_t) i], &ec, sizeof ec), 0) << (int) level << " " << x;
            }
        }
}

TEST (Chorus, EveryVectorWidthGivesTheSameBits)
{
    // Settings moving mid-stream (the tone too), a mono stretch, odd block sizes and a
    // non-finite input, at the scalar width and the vector ones.
    expectSameBitsAtEveryWidth ([] (SimdLevel level) {
        Chorus ch;
        ch.setSimdLevel (level);
        ch.prepare (44100.0, 512, 2);
        ch.setParameters ({ 2.0f, 0.6f, 3.0f, 300.0f, 6.0f });
        ch.reset();
        std::vector<float> out;
        for (int block = 0; block < 60; ++block)
        {
            const int n = block % 3 == 0 ? 37 : 100;
            if (block == 10)
                ch.setParameters ({ 9.0f, 1.0f, 8.0f, 900.0f, 5.0f });
            // The mix now heads for 0, so the fade-out is compared too; the 20 blocks left hold
            // 1622 samples.
            if (block == 40)
                ch.setParameters ({ 0.5f, 0.0f, 0.1f, 120.0f, 25.0f });
            Stereo s (n);
            s.l = uniformNoise ((std::size_t) n, (unsigned) (2 * block));
            s.r = uniformNoise ((std::size_t) n, (unsigned) (2 * block + 1));
            if (block == 5)
                s.r[3] = NAN;
            // Blocks 20 to 23 are mono. Their right channel is still appended, as untouched input,
            // which keeps the output layout the same throughout.
            ch.process (s.channels(), block >= 20 && block < 24 ? 1 : 2, n);
            out.insert (out.end(), s.l.begin(), s.l.end());
            out.insert (out.end(), s.r.begin(), s.r.end());
        }
        return out;
    });
}
