/*
 * Tests the tank behind modes 0 to 4 together with the helpers it is built from: random walks, the
 * early cluster, the first-order cascade and the paired ring reads. Tanks are prepared from the
 * bank's own configuration for a mode, so a change to that configuration shows up here. Tests that
 * render set decayGain directly instead of going through a decay time. The fast helpers run beside
 * a plain form from equal starting state and must agree exactly, which also ties them to the same
 * order of floating-point operations.
 */
#include "reverb/ReverbBank.h"
#include "reverb/Tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using quillstrand::space::engines::RandomWalk;
using quillstrand::space::engines::Tank;
using quillstrand::space::engines::TankConfig;

namespace
{
std::unique_ptr<Tank> preparedTank (int mode, double fs)
{
    auto t = std::make_unique<Tank>();
    t->prepare (ReverbBank::tankConfig (mode), fs);
    return t;
}
} // namespace

TEST (Tank, LinesHaveTheirReferenceLengthsScaledToTheRate)
{
    // At 29761 Hz the scale factor is 1, so the lengths appear as they stand in the reference.
    auto ref = preparedTank (0, 29761.0);
    const int left[4] { 672, 4453, 1800, 3720 };
    const int right[4] { 908, 4217, 2656, 3163 };
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_EQ (ref->lineLength[0][l], left[l]);
        EXPECT_EQ (ref->lineLength[1][l], right[l]);
    }
    EXPECT_EQ (ref->outputTap[8], 3627);
    EXPECT_EQ (ref->diffuserLength[2], 379);

    auto plate = preparedTank (0, 48000.0);
    // 4453 * 48000 / 29761 is about 7182.02, rounded to 7182.
    EXPECT_EQ (plate->lineLength[0][Tank::delay1], 7182);
    const int chain[8] { 37, 53, 71, 101, 149, 211, 307, 433 };
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (plate->plateAllpassLength[k], chain[k]) << k;
        EXPECT_GE (plate->plateAllpass[k].size(), chain[k] + 8);
    }
    EXPECT_FLOAT_EQ (plate->plateFirstOrderCoef, -0.9f);

    // Hall is 1.1 times the size; its tap list covers its lines.
    auto hall = preparedTank (1, 48000.0);
    // The size factor is applied before rounding: about 7900.2 becomes 7900.
    EXPECT_EQ (hall->lineLength[0][Tank::delay1], (int) std::lround (4453 * 48000.0 / 29761.0 * 1.1));
    // A ring must hold the tap's delay, a swing of twice its modulation depth and 16 samples of
    // margin, or a modulated read could reach past the stored signal.
    for (int side = 0; side < 2; ++side)
        for (const auto& tap : hall->taps[side])
            EXPECT_GE (hall->tapLineRing (tap.line).size(), tap.delay + (int) std::ceil (2 * tap.depth) + 16);
}

TEST (Tank, SilenceInSilenceOutInEveryMode)
{
    for (int mode = 0; mode < 5; ++mode)
    {
        auto t = preparedTank (mode, 48000.0);
        t->decayGain = 0.8f;
        // The outputs start at 1, so samples that process fails to write would be noticed.
        std::vector<float> in (20000, 0.0f), outL (in.size(), 1.0f), outR (in.size(), 1.0f);
        t->process (in.data(), in.data(), outL.data(), outR.data(), (int) in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (outL[i], 0.0f) << "mode " << mode;
            ASSERT_EQ (outR[i], 0.0f) << "mode " << mode;
        }
    }
}

TEST (Tank, SameSeedAndRateGiveTheSameModulationAndEarlyCluster)
{
    auto a = preparedTank (2, 48000.0);
    auto b = preparedTank (2, 48000.0);
    ASSERT_EQ (a->earlyPosition[0].size(), 12u);
    EXPECT_EQ (a->earlyPosition[0], b->earlyPosition[0]);
    EXPECT_EQ (a->earlyGain[1], b->earlyGain[1]);
    EXPECT_NE (a->earlyPosition[0], a->earlyPosition[1]) << "left and right use different seeds";
    ASSERT_EQ (a->earlyWalks[0].size(), 3u);

    // The cluster is normalised to unit energy before the cluster gain of 1.9.
    double energy = 0.0;
    for (float g : a->earlyGain[0])
        energy += (double) g * g;
    // Scaling unit energy by a gain of 1.9 multiplies it by 1.9 squared, so the squares add up to
    // 3.61.
    EXPECT_NEAR (energy, 1.9 * 1.9, 1e-4);

    // Positions run within the span, from 2D + 3 samples (D = 3 ms of wander) on.
    const double D = 0.003 * 48000.0;
    for (double p : a->earlyPosition[0])
    {
        EXPECT_GE (p, 2 * D + 3);
        EXPECT_LE (p, 2 * D + 3 + 0.06 * 48000.0);
    }

    // Two preparations render the same signal; a reset restarts the walks.
    std::vector<float> in (9000, 0.0f), l1 (in.size()), r1 (in.size()), l2 (in.size()), r2 (in.size());
    in[0] = 1.0f;
    a->decayGain = b->decayGain = 0.7f;
    a->process (in.data(), in.data(), l1.data(), r1.data(), (int) in.size());
    b->process (in.data(), in.data(), l2.data(), r2.data(), (int) in.size());
    EXPECT_EQ (l1, l2);
    // Without the reset the second render would start with the old tail and with walks already
    // under way, and would differ from the first.
    a->reset();
    a->process (in.data(), in.data(), l2.data(), r2.data(), (int) in.size());
    EXPECT_EQ (l1, l2);
}

TEST (Tank, RandomWalkStartsAtZeroAndStaysInRange)
{
    RandomWalk w;
    w.setup (0x9e3779b9u, 48000.0, 0.5, 1.5);
    EXPECT_EQ (w.step(), 0.0);
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < 48000 * 20; ++i)
    {
        const double v = w.step();
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_GE (lo, -1.0);
    EXPECT_LT (hi, 1.0);
    // Staying in range is not enough, as a walk stuck at zero would pass too; within 20 s it must
    // pass 0.3 on both sides.
    EXPECT_LT (lo, -0.3);
    EXPECT_GT (hi, 0.3);
}

TEST (Tank, EarlyClusterConstructionIsSignBalancedAndDecays)
{
    std::vector<double> pos;
    std::vector<float> gains;
    Tank::buildEarlyCluster (12, 0x51ed270bu + 0x7000u, 10.0, 100.0, 0.25, 0.3, pos, gains);
    int positive = 0;
    for (float g : gains)
        positive += g > 0.0f ? 1 : 0;
    EXPECT_EQ (positive, 6);
    EXPECT_TRUE (std::is_sorted (pos.begin(), pos.end()));
    EXPECT_GT (std::abs (gains.front()), std::abs (gains.back()));

    // pos still holds the twelve positions of the first call, so an empty result shows that old
    // contents are dropped.
    Tank::buildEarlyCluster (0, 1u, 0.0, 1.0, 0.0, 0.0, pos, gains);
    EXPECT_TRUE (pos.empty());
}

TEST (Tank, VectorHelpersMatchTheirPlainForms)
{
    using quillstrand::space::engines::DelayRing;
    using quillstrand::space::engines::readCubicPair;

    // The wavefront cascade against the stages run one after another per sample, over run
    // lengths below, at and above the twenty stages.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    // Both state arrays carry on through all run lengths, so a short run also has to leave the
    // right state for the next one.
    float zFast[20] {}, zPlain[20] {};
    for (int n : { 1, 5, 19, 20, 21, 64, 256, 3 })
    {
        std::vector<float> fast ((std::size_t) n), plain;
        for (auto& v : fast)
            v = dist (rng) * (n == 3 ? 1e-16f : 1.0f);
        plain = fast;
        Tank::firstOrderCascade (fast.data(), n, -0.9f, zFast);
        for (auto& x : plain)
        {
            for (auto& z : zPlain)
            {
                // One stage with x = 1 and z = 0 gives y = -0.9 and w = 1 - 0.81 = 0.19; a
                // following zero sample then puts out 0.19. Rearranging these lines could change
                // the rounding and break the exact match.
                const float y = -0.9f * x + z;
                const float w = x - -0.9f * y;
                z = std::abs (w) < 1e-15f ? 0.0f : w;
                x = y;
            }
        }
        ASSERT_EQ (fast, plain) << n;
        for (int k = 0; k < 20; ++k)
            ASSERT_EQ (zFast[k], zPlain[k]) << n;
    }

    // Paired reads against single reads, including reads that wrap around the ring's end.
    DelayRing a, b;
    // Different sizes, so that using one ring's wrap-around for the other would show.
    a.allocate (64);
    b.allocate (128);
    for (int i = 0; i < 200; ++i)
    {
        a.writeFlushed (dist (rng));
        b.writeFlushed (dist (rng));
        // The largest positions are 60.74 and about 121.4, which stay inside rings of 64 and 128
        // samples.
        const double pa = 1.0 + (i % 60) + 0.37 * (i % 3);
        const double pb = 2.5 + (i % 120) * 0.999;
        float ra, rb;
        readCubicPair (a, pa, b, pb, ra, rb);
        ASSERT_EQ (ra, a.readCubic (pa)) << i;
        ASSERT_EQ (rb, b.readCubic (pb)) << i;
    }

    // Paired walks against single ones, across many segment ends.
    RandomWalk w1, w2, s1, s2;
    w1.setup (0x1234u, 8000.0, 0.01, 0.02);
    w2.setup (0x5678u, 8000.0, 0.02, 0.01);
    // Copied before the first step, so each single walk starts from the same state as its paired
    // twin.
    s1 = w1;
    s2 = w2;
    for (int i = 0; i < 5000; ++i)
    {
        double v1, v2;
        RandomWalk::stepPair (w1, w2, v1, v2);
        ASSERT_EQ (v1, s1.step()) << i;
        ASSERT_EQ (v2, s2.step()) << i;
    }
}

TEST (Tank, RandomWalkFillGivesWhatStepGives)
{
    // Runs of several lengths across many segment ends.
    RandomWalk filled, stepped;
    filled.setup (0x2468u, 8000.0, 0.001, 0.004);
    stepped = filled;
    std::vector<double> row (64);
    for (int k = 0; k < 400; ++k)
    {
        // The run length takes each value from 1 to 64, the size of row, so segments end at many
        // different places within a run.
        const int m = 1 + (k * 7) % 64;
        filled.fill (row.data(), m);
        for (int i = 0; i < m; ++i)
            ASSERT_EQ (row[(std::size_t) i], stepped.step()) << k << ", " << i;
    }
}
