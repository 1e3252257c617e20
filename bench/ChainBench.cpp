#include <benchmark/benchmark.h>

#include "processor/TarnwellAudioProcessor.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

std::unique_ptr<TarnwellAudioProcessor> makeProcessor (bool everyStage)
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
        for (const char* id : { "chorusOn", "delayOn", "revOn" })
            p->parameters.getRawParameterValue (id)->store (1.0f);
        p->parameters.getRawParameterValue ("mixAB")->store (50.0f);
    }

    p->prepareToPlay (kRate, kBlock);
    p->slotReady[0] = everyStage;
    p->slotReady[1] = everyStage;
    return p;
}

// Real-time factor of the block path: seconds of audio per second of CPU.
void runBlocks (benchmark::State& state, bool everyStage)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeProcessor (everyStage);

    // One second of input, copied in block by block (a copy costs far less than
    // pausing the timer would).
    juce::AudioBuffer<float> input (2, (int) kRate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.3f * std::sin (0.01f * (float) i + (float) c));

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int offset = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, offset, kBlock);
        offset = (offset + kBlock) % (input.getNumSamples() - kBlock);

        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime_factor"] = benchmark::Counter ((double) kBlock / kRate * (double) state.iterations(),
                                                            benchmark::Counter::kIsRate);

    // Where the time goes, as the DSP-load panel would show it (percent of real time).
    if (everyStage)
    {
        using quillstrand::appkit::LoadStats;
        state.counters["cab_I_pct"] = p->loadStats.meanLoad (LoadStats::cabI);
        state.counters["cab_II_pct"] = p->loadStats.meanLoad (LoadStats::cabII);
        state.counters["amp_pct"] = p->loadStats.meanLoad (LoadStats::powerAmp);
        state.counters["fx_pct"] = p->loadStats.meanLoad (LoadStats::chorus) + p->loadStats.meanLoad (LoadStats::delay)
                                   + p->loadStats.meanLoad (LoadStats::reverb);
        state.counters["other_pct"] = p->loadStats.meanLoad (LoadStats::other);
    }
}
} // namespace

// The chain's own work: slots empty, amp and effects off.
static void ChainOverhead (benchmark::State& state) { runBlocks (state, false); }
BENCHMARK (ChainOverhead);

// Every stage on, for comparison with the stage benchmarks.
static void ChainEveryStage (benchmark::State& state) { runBlocks (state, true); }
BENCHMARK (ChainEveryStage);
