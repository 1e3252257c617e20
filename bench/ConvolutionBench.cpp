#include "convolution/IrSlot.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>
#include <algorithm>
#include <time.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kIrLength = 24000;  // 500 ms

juce::AudioBuffer<float> makeIr()
{
    juce::AudioBuffer<float> ir (2, kIrLength);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kIrLength; ++i)
            ir.setSample (c, i, d (rng) * (float) std::exp (-6.0 * i / kIrLength));
    return ir;
}

void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng)
{
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, d (rng));
}

struct Timing
{
    double meanNs = 0.0;
    double worstNs = 0.0;     ///< the dearest block position of the 2048-sample cycle
    double worstRawNs = 0.0;  ///< the single dearest block measured, interference included
};

// The thread's own CPU time, so that preemption by other processes does not count as work.
double threadCpuNs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1e9 * (double) ts.tv_sec + (double) ts.tv_nsec;
}

template <typename ProcessBlock>
Timing timeBlocks (int blockSize, ProcessBlock&& processBlock)
{
    const int warmBlocks = (int) kRate / blockSize;      // 1 s to settle caches and crossfades
    const int blocks = (int) (4.0 * kRate) / blockSize;  // then 4 s measured
    for (int b = 0; b < warmBlocks; ++b)
        processBlock();

    std::vector<double> times ((size_t) blocks);
    for (auto& t : times)
    {
        const double t0 = threadCpuNs();
        processBlock();
        t = threadCpuNs() - t0;
    }

    // The work repeats every 2048 samples (the largest partition). A block's own cost is the
    // cheapest time seen at its position in that cycle; other processes only ever add to it.
    const int period = std::max (1, 2048 / blockSize);
    std::vector<double> cheapestAtPhase ((size_t) period, 1e300);
    Timing timing;
    double total = 0.0;
    for (size_t b = 0; b < times.size(); ++b)
    {
        total += times[b];
        timing.worstRawNs = std::max (timing.worstRawNs, times[b]);
        auto& cheapest = cheapestAtPhase[b % (size_t) period];
        cheapest = std::min (cheapest, times[b]);
    }
    timing.meanNs = total / (double) times.size();
    timing.worstNs = *std::max_element (cheapestAtPhase.begin(), cheapestAtPhase.end());
    return timing;
}
} // namespace

// IrSlot against juce::dsp::Convolution (zero latency), same 500 ms stereo IR at 48 kHz.
// Counters (thread CPU time): mean block time of both, ratio (juce / slot), and the slot's
// worst block as a share of the block's real-time duration (the dearest position in the
// 2048-sample cycle, and the raw maximum that includes interference from other processes).
static void IrSlotVsJuceConvolution (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto ir = makeIr();
    std::mt19937 rng (3);

    IrSlot slot;
    slot.prepare (blockSize, 2, kRate);
    slot.pendingIr.channels = { std::vector<float> (ir.getReadPointer (0), ir.getReadPointer (0) + kIrLength),
                                std::vector<float> (ir.getReadPointer (1), ir.getReadPointer (1) + kIrLength) };
    slot.pendingIr.numChannels = 2;
    slot.pendingIr.length = kIrLength;
    slot.pendingIr.ready = true;
    slot.commitPendingIr();
    slot.reset();

    juce::dsp::Convolution conv { juce::dsp::Convolution::Latency { 0 } };
    conv.prepare ({ kRate, (juce::uint32) blockSize, 2 });
    auto irCopy = ir;
    conv.loadImpulseResponse (std::move (irCopy), kRate, juce::dsp::Convolution::Stereo::yes,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> source (2, blockSize), work (2, blockSize), juceBuffer (2, blockSize);
    fillNoise (source, rng);

    auto slotBlock = [&] {
        slot.process (work, source, 2, blockSize, false, 20.0f, 1, false, 20000.0f, 1);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    };
    auto juceBlock = [&] {
        juceBuffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (juceBuffer);
        conv.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (juceBuffer.getReadPointer (0));
    };

    // The framework installs its IR from a background thread during processing.
    for (int tries = 0; tries < 2000 && conv.getCurrentIRSize() != kIrLength; ++tries)
    {
        juceBlock();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (conv.getCurrentIRSize() != kIrLength)
    {
        state.SkipWithError ("juce::dsp::Convolution did not load the IR");
        return;
    }

    Timing ours, theirs;
    for (auto _ : state)
    {
        ours = timeBlocks (blockSize, slotBlock);
        theirs = timeBlocks (blockSize, juceBlock);
    }
    const double blockNs = 1e9 * blockSize / kRate;
    state.counters["slot_us"] = ours.meanNs * 1e-3;
    state.counters["juce_us"] = theirs.meanNs * 1e-3;
    state.counters["ratio"] = theirs.meanNs / ours.meanNs;
    state.counters["slot_worst_share"] = ours.worstNs / blockNs;
    state.counters["slot_worst_share_raw"] = ours.worstRawNs / blockNs;
    state.counters["juce_worst_share"] = theirs.worstNs / blockNs;
}
BENCHMARK (IrSlotVsJuceConvolution)->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (1024)->Iterations (1)->Unit (benchmark::kMillisecond);
