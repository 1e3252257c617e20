#include <benchmark/benchmark.h>

#include "BlockTiming.h"
#include "processor/TarnwellAudioProcessor.h"

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double kRate = 48000.0;

// A 1 s stereo IR as the bytes of a WAV file, the way a user IR arrives.
juce::MemoryBlock userIrWav (unsigned seed)
{
    juce::AudioBuffer<float> ir (2, (int) kRate);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (c, i, 0.5f * d (rng) * (float) std::exp (-6.0 * i / kRate));

    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), kRate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    writer.reset();
    return bytes;
}

// everyStage: two 1 s user IRs read into slots I and II and mixed half and half, both slots'
// high- and low-pass filters, the power amp, chorus, delay and reverb on (by default the
// spring, the dearest mode). Otherwise both slots empty, amp and effects off.
constexpr int kSpring = 5, kPlate = 0;

std::unique_ptr<TarnwellAudioProcessor> makeProcessor (bool everyStage, int blockSize, int reverbMode = kSpring)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<TarnwellAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->stopTimer();

    p->cachedAmpOn = everyStage;
    p->cachedFxOn = everyStage;
    p->cachedTwoIrs = everyStage;
    if (everyStage)
    {
        for (const char* id : { "chorusOn", "delayOn", "revOn", "hpfOnA", "lpfOnA", "hpfOnB", "lpfOnB" })
            p->parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        auto* mode = p->parameters.getParameter ("revMode");
        mode->setValueNotifyingHost (mode->convertTo0to1 ((float) reverbMode));
        p->parameters.getRawParameterValue ("mixAB")->store (50.0f);
    }

    p->prepareToPlay (kRate, blockSize);
    if (everyStage)
        for (bool slotA : { true, false })
        {
            const auto wav = userIrWav (slotA ? 1u : 2u);
            p->loadSlotIrFromMemory (wav.getData(), wav.getSize(), slotA, slotA ? "user I" : "user II");
        }
    else
    {
        p->slotReady[0] = false;
        p->slotReady[1] = false;
    }
    return p;
}

// Blocks of a sine pair through the processor, one block per call.
struct BlockFeed
{
    BlockFeed (TarnwellAudioProcessor& p, int blockSize) : processor (p), input (2, (int) kRate), buffer (2, blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.3f * std::sin (0.01f * (float) i + (float) c));
    }

    void operator()()
    {
        const int n = buffer.getNumSamples();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, offset, n);
        offset = (offset + n) % (input.getNumSamples() - n);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    TarnwellAudioProcessor& processor;
    juce::AudioBuffer<float> input, buffer;
    juce::MidiBuffer midi;
    int offset = 0;
};

// Real-time factor of the block path at 128-sample blocks: seconds of audio per second of CPU.
void runBlocks (benchmark::State& state, bool everyStage)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor (everyStage, 128);
    BlockFeed feed (*p, 128);
    for (auto _ : state)
        feed();
    state.counters["realtime_factor"] = benchmark::Counter (128.0 / kRate * (double) state.iterations(),
                                                            benchmark::Counter::kIsRate);
}
} // namespace

// The chain's own work: slots empty, amp and effects off.
static void ChainOverhead (benchmark::State& state) { runBlocks (state, false); }
BENCHMARK (ChainOverhead);

// Every stage on, for comparison with the stage benchmarks.
static void ChainEveryStage (benchmark::State& state) { runBlocks (state, true); }
BENCHMARK (ChainEveryStage);

// The whole processor with every stage on at 48 kHz in blocks of 64 or 32 samples, with the
// spring reverb and, for comparison, the plate (the program's default mode). Counters
// in percent of the block's real-time duration (thread CPU time): the mean block, the dearest
// position of the 2048-sample cycle and the 99.9th percentile block; peak_to_mean is dearest /
// mean. Then where the mean goes, as the DSP-load panel shows it.
static void ChainEveryStageBlockLoad (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    const int reverbMode = (int) state.range (1);
    state.SetLabel (reverbMode == kSpring ? "spring" : "plate");
    auto p = makeProcessor (true, blockSize, reverbMode);
    BlockFeed feed (*p, blockSize);
    BlockLoad load;
    for (auto _ : state)
        load = measureBlockLoad (kRate, blockSize, 1.0, 10.0, feed);

    state.counters["mean_pct"] = 100.0 * load.mean;
    state.counters["dearest_pct"] = 100.0 * load.dearest;
    state.counters["p999_pct"] = 100.0 * load.p999;
    state.counters["peak_to_mean"] = load.dearest / load.mean;

    using quillstrand::appkit::LoadStats;
    state.counters["cab_I_pct"] = p->loadStats.meanLoad (LoadStats::cabI);
    state.counters["cab_II_pct"] = p->loadStats.meanLoad (LoadStats::cabII);
    state.counters["amp_pct"] = p->loadStats.meanLoad (LoadStats::powerAmp);
    state.counters["fx_pct"] = p->loadStats.meanLoad (LoadStats::chorus) + p->loadStats.meanLoad (LoadStats::delay)
                               + p->loadStats.meanLoad (LoadStats::reverb);
}
BENCHMARK (ChainEveryStageBlockLoad)
    ->Args ({ 64, kSpring })
    ->Args ({ 32, kSpring })
    ->Args ({ 64, kPlate })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
