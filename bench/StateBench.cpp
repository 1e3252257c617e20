// Saving and restoring the full plug-in state with two user IRs and four registers.

#include "processor/TarnwellAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
    // Both benchmarks call this before they build a processor. The static initialiser runs its
    // body on the first call and later calls do nothing.
    void ensureJuce()
    {
        static bool once = []
        {
            // Keep the processor's preferences out of the user's own folder.
            const auto home = std::filesystem::temp_directory_path() / ("halvorne-bench-home-" + std::to_string (::getpid()));
            // The process number in the name keeps runs at the same time apart. Both variables are
            // set before JUCE starts, so that no folder is looked up under the old ones.
            std::filesystem::create_directories (home / ".config");
            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            // Being static, it lives until the program ends, so JUCE stays up between the two
            // benchmarks.
            static juce::ScopedJuceInitialiser_GUI init;
            return true;
        }();
        juce::ignoreUnused (once);
    }

    /** One second of stereo noise decaying like a cabinet IR, as a 32-bit float WAV file. */
    juce::MemoryBlock makeWav (int seed)
    {
        juce::AudioBuffer<float> buffer (2, 48000);
        juce::Random random (seed);

        // The level falls to about 37 % after 4000 samples, a twelfth of a second.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-i / 4000.0f));

        juce::MemoryBlock block;
        {
            // The writer takes ownership of the stream. Both end with this scope, which completes
            // the WAV header and trims the block to the written size, so the block may be returned
            // only after it.
            auto* stream = new juce::MemoryOutputStream (block, false);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
        return block;
    }

    /** A processor with user IRs in both slots and all four registers in use. */
    std::unique_ptr<TarnwellAudioProcessor> makeLoadedProcessor()
    {
        auto p = std::make_unique<TarnwellAudioProcessor>();

        for (int slot = 0; slot < 2; ++slot)
        {
            const juce::String id = "ir-" + juce::String (slot + 1);
            // The slot below refers to this pool entry by the same id, so the two must match.
            p->irPool[id] = makeWav (slot + 1);
            p->slotRefs[(size_t) slot] = SlotRef { SlotRef::Ready, false, id, "Cab " + juce::String (slot + 1) + ".wav",
                                                   "/home/user/IRs/Cab " + juce::String (slot + 1) + ".wav", 0.8f };
        }

        // Taken after both slots are filled, since the registers below are made from it.
        auto live = Sound::fromProcessor (*p);

        for (int r = 1; r < 4; ++r)
        {
            auto reg = live;
            // A copy of its own for each register, so that none shares the parameters of another.
            // The trims 0.1, 0.2 and 0.3 then make the three differ.
            reg.params = live.params.createCopy();
            reg.slotA.trim = 0.1f * (float) r;
            p->history.pasteIntoRegister (r, Sound::toValueTree (reg), {});
        }

        return p;
    }
}

static void stateSave (benchmark::State& state)
{
    ensureJuce();
    auto p = makeLoadedProcessor();
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        p->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (stateSave)->Unit (benchmark::kMillisecond);

static void stateRestore (benchmark::State& state)
{
    ensureJuce();
    juce::MemoryBlock block;
    makeLoadedProcessor()->getStateInformation (block);
    // Built once, outside the timed loop: the first pass restores into a new processor, later ones
    // over what the pass before restored.
    auto target = std::make_unique<TarnwellAudioProcessor>();

    for (auto _ : state)
        target->setStateInformation (block.getData(), (int) block.getSize());

    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (stateRestore)->Unit (benchmark::kMillisecond);
