/*
 * Compares the CPU load of one IrSlot with that of juce::dsp::Convolution on the same decaying
 * noise IR and the same noise block. Both engines are prepared and given the IR first, and timing
 * starts only once the JUCE one reports the full IR length. Each is wrapped in a lambda that
 * processes one block, which measureBlockLoad calls over and over.
 */
#include "BlockTiming.h"
#include "convolution/IrSlot.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kIrLength = 48000;  // 1 s

juce::AudioBuffer<float> makeIr()
{
    juce::AudioBuffer<float> ir (2, kIrLength);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    // The envelope falls from 1 to about e^-6 = 0.0025 at the last sample, roughly -52 dB.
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
} // namespace

// One IrSlot with a 1 s stereo IR at 48 kHz, against juce::dsp::Convolution (zero latency)
// with the same IR. Counters in percent of the block's real-time duration (thread CPU time):
// the slot's mean block, its dearest position of the 2048-sample cycle and its 99.9th
// percentile block; peak_to_mean = dearest / mean; juce_mean and ratio = juce / slot.
static void IrSlotVsJuceConvolution (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto ir = makeIr();
    std::mt19937 rng (3);

    IrSlot slot;
    slot.prepare (blockSize, 2, kRate);
    // Filled by hand instead of through setImpulseResponse, with samples already at kRate;
    // numChannels and length must match these vectors.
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
        // The replacing context writes its output over its input, so the source is copied in
        // afresh for each block; the copy counts towards JUCE's time.
        juceBuffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (juceBuffer);
        conv.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (juceBuffer.getReadPointer (0));
    };

    // The framework installs its IR from a background thread during processing.
    for (int tries = 0; tries < 2000 && conv.getCurrentIRSize() != kIrLength; ++tries)
    {
        // Up to 2000 tries with a 1 ms sleep each give the loader at least 2 s.
        juceBlock();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (conv.getCurrentIRSize() != kIrLength)
    {
        state.SkipWithError ("juce::dsp::Convolution did not load the IR");
        return;
    }

    BlockLoad ours, theirs;
    for (auto _ : state)
    {
        // At 32 samples, 20 s is 30000 blocks, cut to 468 whole cycles of 64. JUCE gets 4 s
        // because only its mean is reported.
        ours = measureBlockLoad (kRate, blockSize, 1.0, 20.0, slotBlock);
        theirs = measureBlockLoad (kRate, blockSize, 1.0, 4.0, juceBlock);
    }
    state.counters["mean_pct"] = 100.0 * ours.mean;
    state.counters["dearest_pct"] = 100.0 * ours.dearest;
    state.counters["p999_pct"] = 100.0 * ours.p999;
    state.counters["peak_to_mean"] = ours.dearest / ours.mean;
    state.counters["juce_mean_pct"] = 100.0 * theirs.mean;
    // Above 1, JUCE uses more CPU than the slot.
    state.counters["ratio"] = theirs.mean / ours.mean;
}
// One iteration already covers 26 s of audio, and another would overwrite both results.
BENCHMARK (IrSlotVsJuceConvolution)->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (1024)->Iterations (1)->Unit (benchmark::kMillisecond);
