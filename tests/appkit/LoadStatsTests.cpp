#include <gtest/gtest.h>

#include "appkit/LoadStats.h"

#include <cmath>
#include <limits>

using quillstrand::appkit::LoadStats;

namespace
{
constexpr int kTotal = LoadStats::numChainStages; // index of the total

// Stage times of one block: `share` of the elapsed time in "CAB I", the rest "OTHER".
void addBlock (LoadStats& stats, double elapsed, int numSamples, double cabShare = 0.0)
{
    double stages[LoadStats::numChainStages] {};
    stages[LoadStats::cabI] = elapsed * cabShare;
    stages[LoadStats::other] = elapsed - stages[LoadStats::cabI];
    stats.addBlock (stages, elapsed, numSamples);
}
} // namespace

TEST (LoadStats, SteadyLoadSmoothsWithTheBlockDurationAsWeight)
{
    LoadStats stats;
    stats.prepare (48000.0, 480);

    // 10 ms blocks taking 2.5 ms: 25 percent, weight 0.01 per block.
    addBlock (stats, 0.0025, 480, 0.4);
    EXPECT_NEAR (stats.meanLoad (kTotal), 0.25, 1e-5);
    EXPECT_NEAR (stats.meanLoad (LoadStats::cabI), 0.10, 1e-5);
    EXPECT_NEAR (stats.worstLoad (kTotal), 25.0, 1e-4);
    EXPECT_NEAR (stats.worstLoad (LoadStats::cabI), 10.0, 1e-4);

    for (int i = 1; i < 9; ++i)
        addBlock (stats, 0.0025, 480, 0.4);
    EXPECT_EQ (stats.historyIndex.load(), 0); // nine blocks: the 0.1 s window is still open

    addBlock (stats, 0.0025, 480, 0.4);
    EXPECT_EQ (stats.historyIndex.load(), 1);
    EXPECT_NEAR (stats.loadHistory[1].load(), 25.0, 1e-4);
    EXPECT_EQ (stats.windowSamples.load(), 0);

    for (int i = 0; i < 2000; ++i)
        addBlock (stats, 0.0025, 480, 0.4);
    EXPECT_NEAR (stats.meanLoad (kTotal), 25.0, 0.01);
    EXPECT_EQ (stats.overruns.load(), 0);
}

TEST (LoadStats, LongBlockClosesOneWindowAndCarriesLessThanAWindow)
{
    LoadStats stats;
    stats.prepare (48000.0, 9600);

    addBlock (stats, 0.02, 9600); // 0.2 s taking 20 ms: 10 percent, weight 0.2
    EXPECT_NEAR (stats.meanLoad (kTotal), 2.0, 1e-5);
    EXPECT_EQ (stats.historyIndex.load(), 1);
    EXPECT_EQ (stats.windowSamples.load(), 4799);
}

TEST (LoadStats, OverrunCountsAndResetKeepsTheMean)
{
    LoadStats stats;
    stats.prepare (48000.0, 480);

    addBlock (stats, 0.012, 480); // 12 ms for a 10 ms block
    EXPECT_EQ (stats.overruns.load(), 1);
    EXPECT_GE (stats.worstLoad (kTotal), 120.0f - 1e-3f);
    for (int i = 0; i < 9; ++i)
        addBlock (stats, 0.001, 480);
    ASSERT_GT (stats.historyFromOldest (LoadStats::kHistoryLength - 1), 0.0f);

    const float mean = stats.meanLoad (kTotal);
    stats.resetPeaks();
    EXPECT_EQ (stats.overruns.load(), 0);
    EXPECT_EQ (stats.worstLoad (kTotal), 0.0f);
    EXPECT_EQ (stats.historyFromOldest (LoadStats::kHistoryLength - 1), 0.0f);
    EXPECT_EQ (stats.meanLoad (kTotal), mean);

    // A new preparation restarts the window only.
    stats.prepare (44100.0, 256);
    EXPECT_EQ (stats.meanLoad (kTotal), mean);
    EXPECT_EQ (stats.blockSize.load(), 256);
}

TEST (LoadStats, IgnoresUnusableBlocks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double stages[LoadStats::numChainStages] { nan, -1.0, 0, 0, 0, 0, 0 };

    LoadStats unprepared;
    unprepared.addBlock (stages, 0.001, 480); // rate 0 before the first preparation
    EXPECT_EQ (unprepared.meanLoad (kTotal), 0.0f);

    LoadStats stats;
    stats.prepare (nan, -5);
    EXPECT_EQ (stats.sampleRate.load(), 0.0);
    EXPECT_EQ (stats.blockSize.load(), 0);

    stats.prepare (48000.0, 480);
    stats.addBlock (stages, 0.001, 0);     // empty block
    stats.addBlock (stages, -0.001, 480);  // clock went backwards
    stats.addBlock (stages, nan, 480);
    EXPECT_EQ (stats.meanLoad (kTotal), 0.0f);
    EXPECT_EQ (stats.windowSamples.load(), 0);

    // Stage times that are not finite or negative count as 0; the total still counts.
    stats.addBlock (stages, 0.005, 480);
    EXPECT_EQ (stats.meanLoad (LoadStats::cabI), 0.0f);
    EXPECT_EQ (stats.meanLoad (LoadStats::cabII), 0.0f);
    EXPECT_NEAR (stats.meanLoad (kTotal), 0.5, 1e-5);
}
