#include "convolution/IrSlot.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

// A decaying noise IR, so that every level carries signal.
std::vector<float> decayingIr (size_t n, unsigned seed, double sampleRate)
{
    auto v = uniformNoise (n, seed);
    for (size_t i = 0; i < n; ++i)
        v[i] *= (float) std::exp (-2.0 * (double) i / sampleRate);
    return v;
}

// Hands an IR to the slot the way the IR preparation does, then commits it.
void offer (IrSlot& slot, const Channels& ir)
{
    slot.pendingIr.channels = ir;
    slot.pendingIr.numChannels = (int) ir.size();
    slot.pendingIr.length = ir.empty() ? 0 : (int) ir[0].size();
    slot.pendingIr.ready = true;
    slot.commitPendingIr();
}

// Commits and completes the switch at once, with cleared history.
void load (IrSlot& slot, const Channels& ir)
{
    offer (slot, ir);
    ASSERT_FALSE (slot.pendingIr.ready);
    slot.reset();
}

// Runs input through the slot (filters off) in blocks of the given length.
Channels run (IrSlot& slot, const Channels& input, int block, int channelsToProcess = -1)
{
    const int nc = (int) input.size();
    const int n = (int) input[0].size();
    juce::AudioBuffer<float> source (nc, block), work (nc, block);
    Channels out ((size_t) nc, std::vector<float> ((size_t) n));
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min (block, n - start);
        for (int c = 0; c < nc; ++c)
            source.copyFrom (c, 0, input[(size_t) c].data() + start, len);
        slot.process (work, source, channelsToProcess < 0 ? nc : channelsToProcess, len,
                      false, 20.0f, 1, false, 20000.0f, 1);
        for (int c = 0; c < nc; ++c)
            std::copy (work.getReadPointer (c), work.getReadPointer (c) + len, out[(size_t) c].data() + start);
    }
    return out;
}

double directSample (const std::vector<float>& x, const std::vector<float>& h, size_t n)
{
    double acc = 0.0;
    const size_t kMax = std::min (n, h.size() - 1);
    for (size_t k = 0; k <= kMax; ++k)
        acc += (double) h[k] * (double) x[n - k];
    return acc;
}
} // namespace

TEST (IrSlot, LevelTableFollowsTheSampleRate)
{
    // Partitions of 128, 256 and 512 samples computed at their boundaries, then 1024 and 2048
    // with a period of slack (offset twice the size). Together they cover 2048 + 2048 u samples,
    // u = max(1, floor((ceil(4 fs) - 1) / 2048)): at least four seconds at any rate.
    struct Case
    {
        double rate;
        int channels;
        int levelCount;
        int lastPartitions;
        int coverage;
    };
    const Case cases[] = {
        { 44100.0, 2, 5, 85, 2048 + 2048 * 86 }, { 48000.0, 1, 5, 92, 2048 + 2048 * 93 },
        { 96000.0, 2, 5, 186, 2048 + 2048 * 187 }, { 192000.0, 1, 5, 373, 2048 + 2048 * 374 },
        { 2000.0, 1, 5, 2, 8192 }, { 1000.0, 2, 4, 2, 4096 }, { 400.0, 1, 3, 3, 2048 }, { 100.0, 1, 2, 1, 512 },
        { 32.0, 2, 0, 0, 128 },
    };
    for (const auto& c : cases)
    {
        IrSlot slot;
        slot.prepare (512, c.channels, c.rate);
        ASSERT_TRUE (slot.prepared) << c.rate;
        const auto& conv = slot.convolver;
        EXPECT_EQ (conv.levelCount, c.levelCount) << c.rate;
        EXPECT_EQ (conv.coverage(), c.coverage) << c.rate;
        for (int l = 0; l < conv.levelCount; ++l)
        {
            const int p = 128 << l;
            EXPECT_EQ (conv.layout[l].partitionSize, p);
            EXPECT_EQ (conv.layout[l].offset, l >= 3 ? 2 * p : p);
            EXPECT_EQ (conv.layout[l].fftSize, 2 * p);
            EXPECT_EQ (conv.layout[l].spectrumStride, 2 * p);
            if (l + 1 == conv.levelCount)
                EXPECT_EQ (conv.layout[l].maxPartitions, c.lastPartitions) << c.rate;
        }
        EXPECT_EQ (conv.defaultFadeLength, std::max (1, (int) std::lround (0.05 * c.rate)));
    }
}

TEST (IrSlot, BadPreparationLeavesOnlyTheFilters)
{
    for (auto [channels, rate] : { std::pair { 0, 48000.0 }, { 3, 48000.0 }, { 2, 0.0 }, { 2, -1.0 }, { 2, 3000001.0 },
                                   { 2, std::numeric_limits<double>::quiet_NaN() } })
    {
        IrSlot slot;
        slot.prepare (512, channels, rate);
        EXPECT_FALSE (slot.prepared);
        offer (slot, { { 0.5f } });
        EXPECT_TRUE (slot.pendingIr.ready) << "an unprepared slot keeps the IR pending";
    }

    IrSlot slot;
    slot.prepare (512, 2, 0.0);
    Channels in { uniformNoise (300, 1), uniformNoise (300, 2) };
    EXPECT_EQ (run (slot, in, 100), in) << "unprepared and filters off: the input passes";
}

TEST (IrSlot, ImpulseReproducesTheIrAcrossEveryBoundary)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        int slotChannels, irChannels, irLength;
    };
    // 150,000 samples make the mono slot spread its last level; 80,000 do so for stereo.
    const Case cases[] = { { 1, 1, 9000 }, { 2, 2, 9000 }, { 2, 1, 5000 }, { 1, 2, 5000 }, { 1, 1, 150000 }, { 2, 2, 80000 } };
    for (const auto& c : cases)
    {
        Channels ir;
        for (int k = 0; k < c.irChannels; ++k)
            ir.push_back (decayingIr ((size_t) c.irLength, 10u + (unsigned) k, rate));

        for (int block : { 1, 64, 511, 512, 4096 })
        {
            if (block == 1 && c.irLength > 10000)
                continue;  // long IRs take their time sample by sample; other blocks cover spreading
            IrSlot slot;
            slot.prepare (block, c.slotChannels, rate);
            load (slot, ir);
            const bool spreads = slot.convolver.spreadCount[slot.convolver.activeSet] > 0;
            EXPECT_EQ (spreads, c.irLength > 10000);

            Channels in ((size_t) c.slotChannels, std::vector<float> ((size_t) c.irLength + 100, 0.0f));
            for (auto& ch : in)
                ch[0] = 1.0f;
            const auto out = run (slot, in, block);
            for (int ch = 0; ch < c.slotChannels; ++ch)
            {
                // A mono IR feeds both channels; a stereo IR in a mono slot uses its first channel.
                const auto& h = ir[(size_t) std::min (ch, c.irChannels - 1)];
                double maxErr = 0.0;
                for (size_t i = 0; i < out[(size_t) ch].size(); ++i)
                    maxErr = std::max (maxErr, (double) std::abs (out[(size_t) ch][i] - (i < h.size() ? h[i] : 0.0f)));
                EXPECT_LT (maxErr, 2e-6) << "slot " << c.slotChannels << " ir " << c.irChannels << "x" << c.irLength
                                         << " block " << block << " channel " << ch;
            }
        }
    }
}

TEST (IrSlot, UnitIrIsExactIdentityWithZeroLatency)
{
    IrSlot slot;
    slot.prepare (256, 2, 48000.0);
    load (slot, { { 1.0f } });
    Channels in { uniformNoise (10000, 3), uniformNoise (10000, 4) };
    EXPECT_EQ (run (slot, in, 256), in);
}

TEST (IrSlot, ClearedHistoryLeavesNothingOfTheEarlierInput)
{
    // Clearing keeps the spectra rings as they are; none of the earlier input may be heard.
    constexpr double rate = 48000.0;
    for (int channels : { 1, 2 })
    {
        Channels ir;
        for (int c = 0; c < channels; ++c)
            ir.push_back (decayingIr (20000, 70u + (unsigned) c, rate));
        IrSlot slot;
        slot.prepare (256, channels, rate);
        load (slot, ir);
        Channels noise;
        for (int c = 0; c < channels; ++c)
            noise.push_back (uniformNoise (30000, 80u + (unsigned) c));
        run (slot, noise, 256);

        slot.clearState();
        Channels impulse ((size_t) channels, std::vector<float> (22000, 0.0f));
        for (auto& ch : impulse)
            ch[0] = 1.0f;
        const auto out = run (slot, impulse, 256);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < out[(size_t) c].size(); ++i)
                ASSERT_NEAR (out[(size_t) c][i], i < 20000 ? ir[(size_t) c][i] : 0.0f, 2e-6) << "channel " << c << " sample " << i;
    }
}

TEST (IrSlot, LongRandomIrMatchesDirectConvolution)
{
    constexpr double rate = 48000.0;
    for (int channels : { 1, 2 })
    {
        const size_t irLength = channels == 1 ? 140000 : 76800;  // both spread their last level
        Channels ir;
        for (int c = 0; c < channels; ++c)
            ir.push_back (decayingIr (irLength, 20u + (unsigned) c, rate));
        IrSlot slot;
        slot.prepare (300, channels, rate);
        load (slot, ir);
        ASSERT_GT (slot.convolver.spreadCount[slot.convolver.activeSet], 0);

        const size_t n = irLength + 6000;
        Channels in;
        for (int c = 0; c < channels; ++c)
            in.push_back (uniformNoise (n, 30u + (unsigned) c));
        const auto out = run (slot, in, 300);

        for (int c = 0; c < channels; ++c)
        {
            double errEnergy = 0.0, refEnergy = 0.0;
            for (size_t i = 0; i < n; i += 61)
            {
                const double ref = directSample (in[(size_t) c], ir[(size_t) c], i);
                const double e = ref - out[(size_t) c][i];
                errEnergy += e * e;
                refEnergy += ref * ref;
            }
            EXPECT_LT (10.0 * std::log10 (errEnergy / refEnergy), -100.0) << "channels " << channels;
        }
    }
}

TEST (IrSlot, OutputDoesNotDependOnBlockLengths)
{
    IrSlot a, b;
    a.prepare (4096, 2, 48000.0);
    b.prepare (4096, 2, 48000.0);
    const Channels ir { decayingIr (80000, 40, 48000.0), decayingIr (80000, 41, 48000.0) };
    load (a, ir);
    load (b, ir);
    const Channels in { uniformNoise (30000, 42), uniformNoise (30000, 43) };
    EXPECT_EQ (run (a, in, 4096), run (b, in, 333));
}

TEST (IrSlot, CommitsFadeInThenCrossfadeWithoutAStep)
{
    IrSlot slot;
    slot.prepare (512, 1, 48000.0);
    const int fade = slot.convolver.defaultFadeLength;
    ASSERT_EQ (fade, 2400);
    auto smooth = [fade] (int j) {
        const float x = (float) j / (float) (fade - 1);
        return (3.0f - 2.0f * x) * (x * x);
    };

    // First commit after preparing: faded in from silence.
    offer (slot, { { 1.0f } });
    Channels ones { std::vector<float> (4000, 1.0f) };
    auto out = run (slot, ones, 512);
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[0][(size_t) fade - 1], 1.0f);
    for (int j = 0; j < fade; ++j)
        ASSERT_NEAR (out[0][(size_t) j], smooth (j), 1e-6f) << j;

    // A later commit crossfades old to new: from +1 to -1 with no step on the way.
    offer (slot, { { -1.0f } });
    out = run (slot, ones, 100);
    EXPECT_EQ (out[0][0], 1.0f) << "the first crossfade sample is the old IR alone";
    EXPECT_EQ (out[0][(size_t) fade - 1], -1.0f) << "the last one is the new IR alone";
    float maxStep = 0.0f;
    for (size_t j = 1; j < out[0].size(); ++j)
        maxStep = std::max (maxStep, std::abs (out[0][j] - out[0][j - 1]));
    EXPECT_LT (maxStep, 1.6f * 2.0f / (float) fade);
    EXPECT_EQ (slot.convolver.switchState.load(), PartitionedConvolver::Idle);
}

TEST (IrSlot, CommitDuringASwitchWaitsAndResetCompletesTheSwitch)
{
    IrSlot slot;
    slot.prepare (512, 1, 48000.0);
    load (slot, { { 1.0f } });
    Channels ones { std::vector<float> (1000, 1.0f) };

    offer (slot, { { 0.5f } });
    run (slot, ones, 500);  // switch running
    offer (slot, { { 0.25f } });
    EXPECT_TRUE (slot.pendingIr.ready) << "refused while switching";
    run (slot, Channels { std::vector<float> (3000, 1.0f) }, 500);
    slot.commitPendingIr();
    EXPECT_FALSE (slot.pendingIr.ready) << "accepted once the switch ended";

    // Reset during the switch: the new IR plays at once.
    slot.reset();
    EXPECT_EQ (slot.convolver.switchState.load(), PartitionedConvolver::Idle);
    EXPECT_EQ (run (slot, ones, 512)[0][0], 0.25f);
}

// Starting again from silence, the newest IR given to the slot is heard alone: at once when it
// has been handed over, and after silence, fading in, when it still waits behind another switch.
TEST (IrSlot, RestartHearsTheNewestIrAlone)
{
    IrSlot slot;
    slot.prepare (512, 1, 48000.0);
    slot.normalise = false;
    auto give = [&slot] (float tap)
    {
        const float* channels[] = { &tap };
        slot.setImpulseResponse (channels, 1, 1, 48000.0);
    };
    const Channels ones { std::vector<float> (3000, 1.0f) };
    const int fade = slot.convolver.defaultFadeLength;

    give (1.0f);
    run (slot, ones, 512);

    give (0.5f);
    slot.restart();
    auto out = run (slot, ones, 512);
    EXPECT_EQ (out[0].front(), 0.5f) << "no crossfade from the IR before";
    EXPECT_EQ (out[0].back(), 0.5f);

    give (0.25f);  // handed over, the switch waits for the audio thread
    give (-1.0f);  // pending behind it
    ASSERT_TRUE (slot.pendingIr.ready);
    slot.restart();
    out = run (slot, ones, 512);
    for (size_t j = 0; j < out[0].size(); ++j)
        ASSERT_EQ (out[0][j], 0.0f) << j;

    slot.commitPendingIr();
    ASSERT_FALSE (slot.pendingIr.ready);
    out = run (slot, ones, 512);
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[0][(size_t) fade - 1], -1.0f);
    for (size_t j = 1; j < out[0].size(); ++j)
        ASSERT_TRUE (out[0][j] <= out[0][j - 1] && out[0][j] >= -1.0f) << j;
}

TEST (IrSlot, LongIrSwitchWarmsUpForOnePeriodBeforeCrossfading)
{
    constexpr size_t len = 140000;
    std::vector<float> a (len, 0.0f), b (len, 0.0f);
    a[0] = 1.0f;
    a[3000] = 0.25f;
    a[len - 1] = 1e-3f;
    b[0] = -1.0f;
    b[5000] = 0.5f;
    b[len - 1] = 1e-3f;

    // The request lands early, late and last in the largest level's period: the new set's
    // blocks must be complete when the crossfade starts, however little of the period is left.
    for (size_t start : { 0, 5000, 5868, 5988 })
    {
        const bool freshHistory = start == 0;
        IrSlot slot;
        slot.prepare (512, 1, 48000.0);
        load (slot, { a });
        const auto x = uniformNoise (20000, 50);
        if (! freshHistory)
            run (slot, { std::vector<float> (x.begin(), x.begin() + (long) start) }, 512);
        const size_t t0 = start;

        offer (slot, { b });
        const auto out = run (slot, { std::vector<float> (x.begin() + (long) t0, x.end()) }, 512)[0];
        auto oldOut = [&] (size_t n) { return directSample (x, a, n); };
        auto newOut = [&] (size_t n) { return directSample (x, b, n); };

        const size_t warm = freshHistory ? 0 : 2048;
        for (size_t j = 0; j < warm; ++j)
            ASSERT_NEAR (out[j], oldOut (t0 + j), 1e-5) << "warm-up sample " << j << ", request at " << start;
        EXPECT_NEAR (out[warm], oldOut (t0 + warm), 1e-5) << "first crossfade sample";
        EXPECT_GT (std::abs (out[warm + 1] - oldOut (t0 + warm + 1)), 1e-7);
        for (size_t j = warm + 2400; j < warm + 6000; ++j)
            ASSERT_NEAR (out[j], newOut (t0 + j), 1e-5) << "after the crossfade " << j << ", request at " << start;
    }
}

TEST (IrSlot, EdgeLengthsAndChannelMismatch)
{
    // At 1 kHz the layout covers 2048 + 2048 x 1 samples: the rest of a longer IR is cut.
    IrSlot slot;
    slot.prepare (64, 1, 1000.0);
    ASSERT_EQ (slot.convolver.coverage(), 4096);
    auto ir = decayingIr (6000, 60, 1000.0);
    load (slot, { ir });
    Channels impulse { std::vector<float> (7000, 0.0f) };
    impulse[0][0] = 1.0f;
    auto out = run (slot, impulse, 64)[0];
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i < 4096 ? ir[i] : 0.0f, 2e-6) << i;

    // An empty IR gives silence.
    load (slot, { std::vector<float>() });
    out = run (slot, { uniformNoise (3000, 61) }, 64)[0];
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // A block with another channel count passes the (filtered) input.
    IrSlot stereo;
    stereo.prepare (64, 2, 48000.0);
    load (stereo, { { 0.5f } });
    Channels in { uniformNoise (500, 62) };
    EXPECT_EQ (run (stereo, in, 64), in);

    // Rates below 30 Hz fade over one sample that still carries the old IR.
    IrSlot slow;
    slow.prepare (16, 1, 20.0);
    ASSERT_EQ (slow.convolver.defaultFadeLength, 1);
    load (slow, { { 1.0f } });
    offer (slow, { { -1.0f } });
    out = run (slow, { std::vector<float> (3, 1.0f) }, 16)[0];
    EXPECT_EQ (out, (std::vector<float> { 1.0f, -1.0f, -1.0f }));
}

TEST (IrSlot, FiltersRunBeforeTheConvolution)
{
    IrSlot slot, reference;
    slot.prepare (256, 1, 48000.0);
    load (slot, { { 1.0f } });
    juce::AudioBuffer<float> source (1, 256), work (1, 256);
    const auto x = uniformNoise (256, 70);
    source.copyFrom (0, 0, x.data(), 256);
    slot.process (work, source, 1, 256, true, 400.0f, 2, true, 3000.0f, 3);

    SlotFilter hp, lp;
    hp.prepare (1, true, 48000.0);
    lp.prepare (1, false, 48000.0);
    auto y = x;
    float* ch[] = { y.data() };
    hp.process (ch, 1, 256, true, 2, 400.0f);
    lp.process (ch, 1, 256, true, 3, 3000.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (work.getSample (0, i), y[(size_t) i]);

    // A non-finite cutoff does not reach the output.
    slot.process (work, source, 1, 256, true, std::numeric_limits<float>::quiet_NaN(), 1,
                  true, std::numeric_limits<float>::infinity(), 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (work.getSample (0, i)));
}

// Loads on one thread while another processes and now and then restarts: the hand-over,
// the IR's number included, goes only through the switch state. Also built with
// ThreadSanitizer.
TEST (IrSlot, HandOverBetweenLoadingAndAudioThreads)
{
    IrSlot slot;
    slot.prepare (256, 2, 48000.0);
    std::atomic<bool> loaderDone { false };
    std::atomic<int> commits { 0 };

    std::thread loader ([&] {
        for (int k = 0; k < 12; ++k)
        {
            const float g = (k == 11) ? 0.5f : 1.0f + (float) k;
            Channels ir { decayingIr (30000 + (size_t) k * 7000, 80u + (unsigned) k, 48000.0),
                          decayingIr (30000 + (size_t) k * 7000, 90u + (unsigned) k, 48000.0) };
            ir[0][0] = g;
            ir[1][0] = g;
            if (k == 11)
                ir = Channels { { 0.5f }, { 0.5f } };
            slot.pendingIr.channels = ir;
            slot.pendingIr.numChannels = 2;
            slot.pendingIr.length = (int) ir[0].size();
            slot.pendingIr.number = (std::uint64_t) k + 1;
            slot.newestIr.store ((std::uint64_t) k + 1, std::memory_order_release);
            slot.pendingIr.ready = true;
            while (slot.pendingIr.ready)
            {
                slot.commitPendingIr();
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
            commits.fetch_add (1);
        }
        loaderDone.store (true);
    });

    juce::AudioBuffer<float> source (2, 256), work (2, 256);
    bool allFinite = true;
    int blocks = 0, blocksAfterDone = 0;
    while (blocksAfterDone < 100)
    {
        if (++blocks % 5 == 0 && ! loaderDone.load())
            slot.restart();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                source.setSample (c, i, (i % 64 == 0) ? 1.0f : 0.0f);
        slot.process (work, source, 2, 256, false, 20.0f, 1, false, 20000.0f, 1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                allFinite = allFinite && std::isfinite (work.getSample (c, i));
        if (loaderDone.load())
            ++blocksAfterDone;
    }
    loader.join();
    EXPECT_TRUE (allFinite);
    EXPECT_EQ (commits.load(), 12);
    // The last IR (a single 0.5 tap) plays once the final crossfade is over.
    EXPECT_EQ (work.getSample (0, 0), 0.5f);
    EXPECT_EQ (work.getSample (1, 64), 0.5f);
}
