/*
 * Checks the polyphase oversampler on its own, and the way Stage limits the sizes it hands to it.
 * The tests look at the filter that setup builds, at the sizes it refuses, and at signals sent
 * through upsample and decimate. The last one measures the round-trip delay.
 */
#include "poweramp/Oversampler.h"
#include "poweramp/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace quillstrand::poweramp;

TEST (PowerAmpOversampler, PrototypeIsSymmetricWithUnitDcGain)
{
    Oversampler os;
    ASSERT_TRUE (os.setup (0, 16, 2, 32, 48000.0));
    const auto& pp = os.polyphase;
    EXPECT_EQ (pp.length, 512);
    EXPECT_EQ (pp.paddedLength, 512);
    EXPECT_EQ (pp.paddedTaps, 32);
    const double sum = std::accumulate (pp.prototype.begin(), pp.prototype.end(), 0.0);
    EXPECT_NEAR (sum, 1.0, 1e-5);
    // Mirror-image taps, j against 511 - j, give the filter linear phase, so it delays all
    // frequencies equally.
    for (int j = 0; j < 256; ++j)
        ASSERT_NEAR (pp.prototype[(size_t) j], pp.prototype[(size_t) (511 - j)], 1e-7) << j;

    // Odd sizes are padded with zero taps.
    Oversampler odd;
    // 3 phases of 5 taps make 15 coefficients. Each phase is padded from 5 to 8 taps and the
    // prototype from 15 to 16, so prototype[15] and the last slot of the first phase, phases[7],
    // must be 0.
    ASSERT_TRUE (odd.setup (0, 3, 1, 5, 48000.0));
    EXPECT_EQ (odd.polyphase.paddedTaps, 8);
    EXPECT_EQ (odd.polyphase.paddedLength, 16);
    EXPECT_EQ (odd.polyphase.prototype[15], 0.0f);
    EXPECT_EQ (odd.polyphase.phases[7], 0.0f);
}

TEST (PowerAmpOversampler, SetupRefusesOutOfRangeSizes)
{
    Oversampler os;
    ASSERT_TRUE (os.setup (0, 4, 2, 8, 48000.0));
    // Factor and taps are each tried below and above their limits. A refused setup must leave the
    // earlier one, 4 phases of 8 taps, as it was.
    for (auto [factor, taps] : { std::pair { 1, 32 }, { 65, 32 }, { 16, 3 }, { 16, 1025 } })
    {
        EXPECT_FALSE (os.setup (0, factor, 2, taps, 48000.0));
        EXPECT_EQ (os.polyphase.factor, 4);
        EXPECT_EQ (os.polyphase.tapsPerPhase, 8);
    }
}

TEST (PowerAmpOversampler, ConstantInputComesOutAtUnity)
{
    Oversampler os;
    ASSERT_TRUE (os.setup (0, 16, 1, 32, 48000.0));
    std::vector<float> in (64, 1.0f), out (64 * 16);
    const float* inputs[1] { in.data() };
    float* outputs[1] { out.data() };
    os.upsample (inputs, 1, 64, outputs);
    // The first 40 input samples are skipped, because the 32 taps per phase still reach back into
    // the silence before the signal.
    for (int j = 40 * 16; j < 64 * 16; ++j)
        ASSERT_NEAR (out[(size_t) j], 1.0f, 2e-3f) << j;
}

TEST (PowerAmpOversampler, StagePrepareClampsItsArguments)
{
    struct Case { int block, factor, taps, wantBlock, wantFactor, wantTaps; };
    // Unlike setup, prepare pulls bad sizes to the nearest limit: factor 40 becomes 32, and 5000
    // taps become 1024.
    for (auto c : { Case { 0, 1, 2, 1, 2, 4 }, Case { 64, 40, 5000, 64, 32, 1024 }, Case { 7, 16, 32, 7, 16, 32 } })
    {
        Stage stage;
        stage.prepare (c.block, c.factor, c.taps, 0, 48000.0);
        EXPECT_EQ (stage.maxBlock, c.wantBlock);
        EXPECT_EQ (stage.factor, c.wantFactor);
        EXPECT_EQ (stage.tapsPerPhase, c.wantTaps);
        EXPECT_EQ (stage.oversampler.polyphase.factor, c.wantFactor);
    }
    Stage cascade;
    cascade.prepare (64, 12, 32, 1, 48000.0);
    EXPECT_EQ (cascade.factor, 8); // the cascade needs a power of two
}

TEST (PowerAmpOversampler, ImpulseUpAndDownPeaksAtTheLatency)
{
    // The round trip through interpolator and decimator is what the dry path is aligned to.
    Oversampler os;
    ASSERT_TRUE (os.setup (0, 16, 1, 32, 48000.0));
    const int history = os.polyphase.paddedLength;
    // The space in front of the samples is kept for the decimator's history, so the data starts at
    // that offset.
    std::vector<float> x (128, 0.0f), block ((size_t) history + 128 * 16), y (128, 0.0f);
    x[0] = 1.0f;
    const float* in[1] { x.data() };
    float* up[1] { block.data() + history };
    float* out[1] { y.data() };
    // In two uneven calls, so the history carried between blocks is part of the check.
    os.upsample (in, 1, 128, up);
    os.decimate (up, 1, 37, out);
    // The first call used 37 * 16 = 592 samples. The rest moves down to the same offset, and the
    // copy runs forward because the target lies before the source.
    std::copy (block.begin() + history + 37 * 16, block.end(), block.begin() + history);
    up[0] = block.data() + history;
    out[0] = y.data() + 37;
    os.decimate (up, 1, 91, out);

    // Compares by absolute value so that a negative peak would be found too.
    const auto peak = std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - y.begin(), 31);
    EXPECT_GT (*peak, 0.8f); // the round trip is 31.94 samples, so the peak falls between two
    EXPECT_NEAR (std::accumulate (y.begin(), y.end(), 0.0), 1.0, 1e-3); // unit gain overall
}
