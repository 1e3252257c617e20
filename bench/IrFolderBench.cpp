#include "editor/SlotComponent.h"
#include "processor/TarnwellAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace
{
// The preferences the processor writes go to a scratch home for the benchmark's run, not
// to the user's own; HOME is set back afterwards.
class ScratchHome
{
public:
    ScratchHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("halvorne-bench-home", {})),
          home (copy (std::getenv ("HOME"))),
          config (copy (std::getenv ("XDG_CONFIG_HOME")))
    {
        folder.getChildFile (".config").createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome()
    {
        restore ("HOME", home);
        restore ("XDG_CONFIG_HOME", config);
        folder.deleteRecursively();
    }

    const juce::File folder;

private:
    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    static std::optional<std::string> copy (const char* value)
    {
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    const std::optional<std::string> home, config;
};

juce::MemoryBlock shortIrWav()
{
    juce::AudioBuffer<float> ir (1, 2400);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, 0.5f * std::exp (-0.01f * (float) i));

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    return bytes;
}

// A folder "IRs" in the scratch home holding the given number of short IRs, "IR 0001.wav" on.
juce::File irFolder (const ScratchHome& scratch, int files)
{
    const auto folder = scratch.folder.getChildFile ("IRs");
    folder.createDirectory();
    const auto wav = shortIrWav();
    for (int i = 1; i <= files; ++i)
        folder.getChildFile (juce::String::formatted ("IR %04d.wav", i)).replaceWithData (wav.getData(), wav.getSize());
    return folder;
}
} // namespace

// Open in a slot's chooser on one IR of a folder of 5 or 5,000: the folder's files go to
// the recent list, which is written once, and the chosen IR loads. Between the two sizes the
// time may grow only by listing and sorting the folder's names.
static void ChooseIrInFolder (benchmark::State& state)
{
    const ScratchHome scratch;
    juce::ScopedJuceInitialiser_GUI gui;

    const auto files = (int) state.range (0);
    const auto folder = irFolder (scratch, files);

    TarnwellAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    {
        SlotComponent panel (processor, 0);
        panel.rebuildIRList();
        const auto chosen = folder.getChildFile ("IR 0002.wav");
        for (auto _ : state)
        {
            // Each choice changes the list, as a choice in another folder does, so that
            // every one writes it.
            state.PauseTiming();
            processor.recentUserIrs = juce::StringArray ("/elsewhere/Room.wav");
            state.ResumeTiming();

            panel.openChosen (chosen);
            benchmark::DoNotOptimize (processor.slotRefs[0].path.length());
        }
    }
    processor.releaseResources();
    state.counters["files"] = files;
}
BENCHMARK (ChooseIrInFolder)->Arg (5)->Arg (5000)->Unit (benchmark::kMillisecond);

// What the choice above may not go beyond: listing the folder's IR files and sorting their
// names, as any chooser of the folder does.
static void ListIrFolder (benchmark::State& state)
{
    const ScratchHome scratch;
    const auto files = (int) state.range (0);
    const auto folder = irFolder (scratch, files);

    for (auto _ : state)
    {
        auto found = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.wav;*.aif;*.aiff;*.flac");
        juce::StringArray names;
        for (const auto& file : found)
            names.add (file.getFileName());
        names.sortNatural();
        benchmark::DoNotOptimize (names.size());
    }
    state.counters["files"] = files;
}
BENCHMARK (ListIrFolder)->Arg (5)->Arg (5000)->Unit (benchmark::kMillisecond);
