/*
 * Checks the spring engine at three levels: the geometry prepare derives from the sample rate, the
 * gains configure derives from decay, damping, amount and drive, and the samples process renders.
 * The order is prepare, then configure, then process; settings and signal state persist in the
 * object, so tests that compare renders start each from a new spring. Where two settings must act
 * alike, the computed coefficients are compared exactly. The last test feeds the static vector and
 * scalar kernels the same random data and demands identical bits, in the signal as well as in the
 * stored state.
 */
#include "reverb/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using quillstrand::space::engines::Spring;
using quillstrand::space::engines::SpringConfig;

namespace
{
// The spring holds about 400 kB of rings; keep it off the stack.
std::unique_ptr<Spring> preparedSpring (double fs)
{
    auto s = std::make_unique<Spring>();
    s->prepare (fs);
    return s;
}

// Feeds one sample of the given amplitude to both inputs and returns the left output only. The
// amplitude may be out of range or not finite, which the clamping test relies on.
std::vector<float> impulseResponse (Spring& s, float amplitude, int length)
{
    std::vector<float> in ((std::size_t) length, 0.0f), outL ((std::size_t) length), outR ((std::size_t) length);
    in[0] = amplitude;
    s.process (in.data(), in.data(), outL.data(), outR.data(), length);
    return outL;
}
} // namespace

TEST (Spring, StretchAndSplitFollowTheSampleRate)
{
    // K is the expected stretch and a the number of stages that are one cell longer; -1 leaves the
    // split unchecked for that rate.
    struct Case
    {
        double fs;
        int K;
        int a;
    };
    for (const auto& c : { Case { 48000, 5, 0 }, Case { 44100, 4, 30 }, Case { 88200, 9, 9 },
                           Case { 96000, 10, 0 }, Case { 16000, 1, -1 }, Case { 8000, 1, -1 } })
    {
        auto s = preparedSpring (c.fs);
        EXPECT_EQ (s->stretch, c.K) << c.fs;
        EXPECT_EQ (s->stretch1, c.K + 1) << c.fs;
        if (c.a >= 0)
        {
            EXPECT_EQ (s->split, c.a) << c.fs;
        }
        // Of the 64 stages, split take K + 1 cells and the rest take K, each cell holding 8
        // floats. At 44.1 kHz that is 30 * 5 + 34 * 4 = 286 cells, or 2288 floats.
        const std::size_t cells = (std::size_t) (s->split * (c.K + 1) + (64 - s->split) * c.K);
        EXPECT_EQ (s->dispersionMemory.size(), cells * 8) << c.fs;
    }
}

TEST (Spring, GeometryAndCoefficientsAt48k)
{
    auto s = preparedSpring (48000.0);
    const int ringLengths[4] { 2048, 2048, 4096, 4096 };
    // The four lines use 1, 0.92, 1.08 and 1.5 times a base of 0.3.
    const float coefs[4] { 0.3f, 0.276f, 0.324f, 0.45f };
    const double positions[4] { 1255.09, 1332.23, 1873.62, 2611.62 };
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (s->lineA[j].size(), ringLengths[j]) << j;
        EXPECT_EQ (s->lineB[j].size(), ringLengths[j]) << j;
        EXPECT_FLOAT_EQ (s->coef[j], coefs[j]) << j;
        EXPECT_NEAR (s->readPosition[j], positions[j], 0.005) << j;
    }
    EXPECT_EQ (s->dispersionMemory.size(), 2560u);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (s->hfLine0[ch].size(), 1024);
        EXPECT_EQ (s->hfLine1[ch].size(), 1024);
    }
    // Both positions are plain times at 48 kHz: 13.4 ms gives 643.2 samples and 14.8 ms gives
    // 710.4.
    EXPECT_NEAR (s->hfReadPosition[0], 643.2, 1e-9);
    EXPECT_NEAR (s->hfReadPosition[1], 710.4, 1e-9);
    EXPECT_EQ (s->lineCount, 4);
    // Only prepare has run so far, so the values above are those a spring has before its first
    // configure.
    EXPECT_TRUE (s->firstConfig);
}

TEST (Spring, DriveSetsTheSaturatorHeadroom)
{
    auto s = preparedSpring (48000.0);
    const SpringConfig cfg;
    struct Case
    {
        double drive;
        float headroom;
    };
    // Drive runs from 0 to 1 and lowers the headroom from 10^(18/20) = 7.943 to 10^(-6/20) =
    // 0.501. The last two cases lie outside and must land on the nearest end.
    for (const auto& c : { Case { 0.0, 7.943282347242816f }, Case { 1.0, 0.5011872336272722f },
                           Case { -0.5, 7.943282347242816f }, Case { 3.0, 0.5011872336272722f } })
    {
        s->configure (cfg, 2.0, 0.5, c.drive);
        EXPECT_FLOAT_EQ (s->headroom, c.headroom) << c.drive;
        EXPECT_FLOAT_EQ (s->invHeadroom, 1.0f / c.headroom) << c.drive;
    }
}

TEST (Spring, DecayAndDampingAreClampedToTheirRanges)
{
    auto a = preparedSpring (48000.0);
    auto b = preparedSpring (48000.0);
    // Captures both springs by reference, so each call compares their current coefficients. Exact
    // equality is right here: two settings clamped to the same limit go through the same
    // arithmetic.
    auto sameGains = [&] {
        for (int j = 0; j < 4; ++j)
        {
            if (a->lineGain[j] != b->lineGain[j] || a->shelf[j].b0 != b->shelf[j].b0 || a->shelf[j].b1 != b->shelf[j].b1
                || a->shelf[j].a1 != b->shelf[j].a1 || a->hfGain[0] != b->hfGain[0])
                return false;
        }
        return true;
    };

    SpringConfig cfg;
    a->configure (cfg, 0.25, 0.5, 0.0);
    b->configure (cfg, 0.3, 0.5, 0.0);
    EXPECT_TRUE (sameGains()) << "0.25 s acts as 0.3 s";
    a->configure (cfg, 30.0, 0.5, 0.0);
    b->configure (cfg, 20.0, 0.5, 0.0);
    EXPECT_TRUE (sameGains()) << "30 s acts as 20 s";

    SpringConfig low = cfg, floor = cfg, high = cfg, ceiling = cfg;
    low.dampingHz = 100.0;
    floor.dampingHz = 500.0;
    high.dampingHz = 12000.0;
    ceiling.dampingHz = 8000.0;
    a->configure (low, 2.0, 0.5, 0.0);
    b->configure (floor, 2.0, 0.5, 0.0);
    EXPECT_TRUE (sameGains()) << "100 Hz acts as 500 Hz";
    a->configure (high, 2.0, 0.5, 0.0);
    b->configure (ceiling, 2.0, 0.5, 0.0);
    EXPECT_TRUE (sameGains()) << "12 kHz acts as 8 kHz";

    // 20 kHz is not pulled down to 8 kHz as 12 kHz is; it turns the shelf off. With b0 = 1 and
    // both other coefficients 0 the filter passes its input unchanged.
    SpringConfig off = cfg;
    off.dampingHz = 20000.0;
    a->configure (off, 2.0, 0.5, 0.0);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (a->shelf[j].b0, 1.0f);
        EXPECT_EQ (a->shelf[j].b1, 0.0f);
        EXPECT_EQ (a->shelf[j].a1, 0.0f);
    }
}

TEST (Spring, LongerDecayMeansHigherLoopGains)
{
    auto s = preparedSpring (48000.0);
    // Starting from zero, the first decay also checks that each line's gain is positive.
    float previous[4] {};
    for (double decay : { 0.5, 1.0, 2.6, 6.0, 10.0 })
    {
        s->configure (SpringConfig {}, decay, 0.5, 0.0);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_GT (s->lineGain[j], previous[j]) << decay;
            // The shelf's b0 scales the line gain, so the product has to stay below 1 even at 10
            // s, where the line gain is highest of the decays tried.
            EXPECT_LT (s->lineGain[j] * s->shelf[j].b0, 1.0f) << "loop must lose energy at " << decay;
            previous[j] = s->lineGain[j];
        }
    }
}

TEST (Spring, NonFiniteSettingsKeepTheLastValidOnes)
{
    auto s = preparedSpring (48000.0);
    SpringConfig cfg;
    cfg.dampingHz = 2000.0;
    s->configure (cfg, 4.0, 0.5, 0.5);
    // A snapshot of the whole object, so that fields can be compared after the next configure has
    // run on the original.
    const auto before = *s;

    const double nan = std::nan ("");
    SpringConfig bad;
    bad.preDelayMs = nan;
    bad.highPassHz = nan;
    bad.dampingHz = nan;
    // Every argument is NaN at once; each setting has to fall back on its own last value, here 4 s
    // for the decay and 2000 Hz for the damping.
    s->configure (bad, nan, nan, nan);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (s->lineGain[j], before.lineGain[j]);
        EXPECT_EQ (s->shelf[j].b0, before.shelf[j].b0);
        EXPECT_EQ (s->coefTarget[j], before.coefTarget[j]);
    }
    EXPECT_EQ (s->headroom, before.headroom);
    EXPECT_EQ (s->input.preDelay, before.input.preDelay);
    EXPECT_EQ (s->lastDecay, 4.0);
}

TEST (Spring, InputIsClampedAndNonFiniteInputIsSilence)
{
    auto reference = preparedSpring (48000.0);
    reference->configure (SpringConfig {}, 2.0, 0.5, 0.0);
    // 8 is the input limit, so an impulse of 100 must render sample for sample like this one.
    const auto at8 = impulseResponse (*reference, 8.0f, 4096);

    auto loud = preparedSpring (48000.0);
    loud->configure (SpringConfig {}, 2.0, 0.5, 0.0);
    EXPECT_EQ (impulseResponse (*loud, 100.0f, 4096), at8);

    // Infinity is replaced by zero and not clamped to 8; otherwise the response would match the
    // loud one instead of being silent.
    for (float bad : { INFINITY, -INFINITY, std::nanf ("") })
    {
        auto s = preparedSpring (48000.0);
        s->configure (SpringConfig {}, 2.0, 0.5, 0.0);
        for (float v : impulseResponse (*s, bad, 4096))
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (Spring, AmountChangeGlidesTheReadPositionsSlowly)
{
    auto s = preparedSpring (48000.0);
    s->configure (SpringConfig {}, 2.0, 0.5, 0.0);
    // The second configure moves the amount on a spring that is already set up, and this is what
    // starts a glide.
    s->configure (SpringConfig {}, 2.0, 1.0, 0.0);
    EXPECT_TRUE (s->gliding);
    EXPECT_FLOAT_EQ (s->coefTarget[3], 0.75f);

    std::vector<float> in (1, 0.1f), out (1);
    double last[4];
    std::memcpy (last, s->readPosition, sizeof last);
    int samples = 0;
    // The upper bound ends the loop if the glide never finishes; the check after it then fails
    // instead of the test hanging.
    while (s->gliding && samples < 200000)
    {
        // One sample per call makes each single step of the read positions visible.
        s->process (in.data(), in.data(), out.data(), out.data(), 1);
        for (int j = 0; j < 4; ++j)
        {
            // 0.01 sample per step, up to the float rounding of the matching coefficient.
            ASSERT_LE (std::abs (s->readPosition[j] - last[j]), 0.01 + 2e-5);
            ASSERT_LE (s->jumpGain[j], 1.0f);
            last[j] = s->readPosition[j];
        }
        ASSERT_TRUE (std::isfinite (out[0]));
        ++samples;
    }
    EXPECT_FALSE (s->gliding);
    // At no more than 0.01 sample per step, 1000 steps cover at most 10 samples of delay, so a
    // shorter run would mean the positions had jumped.
    EXPECT_GT (samples, 1000);
    // The coefficients must end exactly on their targets, not merely close to them.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (s->coef[j], s->coefTarget[j]);
}

TEST (Spring, VectorAndScalarDispersionGiveIdenticalBits)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    int offsets[64];
    // Three cells per stage, enough for the longer ring of K + 1 = 3 when K = 2. This matches the
    // index ranges below: 0 to 2 for indexK1 and 0 to 1 for indexK.
    for (int stage = 0; stage < 64; ++stage)
        offsets[stage] = 3 * stage;
    const float coef[4] { 0.3f, 0.276f, 0.324f, 0.75f };
    float coefSin[4];
    for (int j = 0; j < 4; ++j)
        coefSin[j] = std::sqrt (1.0f - coef[j] * coef[j]);

    for (auto width : { SimdLevel::sse2, SimdLevel::avx2 })
    {
        std::vector<float> memA (64 * 3 * 8), memB;
        for (auto& v : memA)
            v = dist (rng);
        memA[5] = 1e-39f;  // subnormal cell content
        memB = memA;
        for (int round = 0; round < 100; ++round)
        {
            float lanesA[4][8], lanesB[4][8];
            for (int g = 0; g < 4; ++g)
                for (int lane = 0; lane < 8; ++lane)
                    lanesA[g][lane] = lanesB[g][lane] = dist (rng) * (round % 10 == 0 ? 1e-37f : 1.0f);
            // Since 7 and 65 share no factor, the split takes each value from 0 to 64, including
            // the ends where all stages have the same length.
            const int split = (round * 7) % 65, indexK1 = round % 3, indexK = round % 2;
            Spring::dispersionVector (memA.data(), offsets, split, indexK1, indexK, coef, coefSin, lanesA, width);
            Spring::dispersionScalar (memB.data(), offsets, split, indexK1, indexK, coef, coefSin, lanesB);
            // memcmp sees differences that == hides, such as 0 against -0. The memories run on
            // from round to round, so a deviation in stored state is caught too.
            ASSERT_EQ (std::memcmp (lanesA, lanesB, sizeof lanesA), 0) << (int) width << ", " << round;
            ASSERT_EQ (std::memcmp (memA.data(), memB.data(), memA.size() * sizeof (float)), 0) << (int) width << ", " << round;
        }
    }

    alignas (16) float statesA[8][4], statesB[8][4];
    for (int k = 0; k < 8; ++k)
        for (int lane = 0; lane < 4; ++lane)
            statesA[k][lane] = statesB[k][lane] = dist (rng);
    for (int round = 0; round < 100; ++round)
    {
        const int n = 1 + round % 20;  // runs shorter and longer than the cascade
        float ioA[20][4], ioB[20][4];
        for (int i = 0; i < n; ++i)
            for (int lane = 0; lane < 4; ++lane)
                ioA[i][lane] = ioB[i][lane] = dist (rng) * (round % 10 == 0 ? 1e-20f : 1.0f);
        Spring::highPathAllpassesVector (statesA, ioA, n);
        Spring::highPathAllpassesScalar (statesB, ioB, n);
        // Only the first n frames were filled, so the comparison stops there.
        ASSERT_EQ (std::memcmp (ioA, ioB, (std::size_t) n * sizeof ioA[0]), 0) << round;
        ASSERT_EQ (std::memcmp (statesA, statesB, sizeof statesA), 0) << round;
    }
}
