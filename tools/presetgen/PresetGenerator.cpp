// Writes the factory presets. Each one starts from the plain default sound, gets its IRs,
// switches and controls through the processor's own operations, and is written by the
// program's preset writer, so every file passes the strict reader.

#include "processor/ExactFloatParameter.h"
#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <utility>

namespace
{
struct PowerAmp
{
    int tube;        // "tubeType": 0 6L6, 1 EL34, 2 EL84, 3 KT88
    int topology;    // "tubeTopo": 0 push-pull, 1 single-ended
    float drive, depth, presence, tight;
};

struct FactorySound
{
    const char* name;
    const char* irI;
    const char* irII;                 // nullptr: one IR
    std::optional<PowerAmp> amp;
    bool effects;
    std::initializer_list<std::pair<const char*, float>> controls;   // plain (not normalised) values
};

// Names stay short: the header's preset cell shows about ten characters at normal size.
// Reverb modes: 0 Plate, 1 Hall, 2 Ambience, 3 Room, 4 Modulated, 5 Spring.
// Delay times: 4 is a dotted quarter, 5 a quarter, 7 a dotted eighth.
// "gain" (the output, dB) evens out loudness: the driven power amps come out hotter, the
// dark and blended cabinets quieter. Played a plucked test chord, the guitar sounds sit
// within about 3 dB of one another, and so do the bass sounds on a plucked bass line.
const FactorySound kSounds[] = {
    { kDefaultPresetName, "ER01_Closed412_Cap.wav", nullptr, std::nullopt, false, {} },

    { "Open Clean", "TS01_Open112_Cap.wav", nullptr, std::nullopt, true,
      { { "lpfOnA", 1 }, { "lpfFreqA", 9000 },
        { "revMode", 0 }, { "revDecay", 1.8f }, { "revMix", 18 } } },

    { "Chime", "TS05_Open210_Cap.wav", "TS07_Open210_OffAxis.wav", PowerAmp { 2, 1, 4.0f, 5.0f, 6.0f, 4.0f }, true,
      { { "mixAB", 35 }, { "hpfFreqA", 90 },
        { "revMode", 5 }, { "revDecay", 2.6f }, { "revMix", 22 } } },

    { "Warm Jazz", "TS10_Open212_Cone.wav", nullptr, PowerAmp { 0, 0, 2.0f, 6.0f, 3.5f, 3.0f }, true,
      { { "hpfFreqA", 70 }, { "lpfOnA", 1 }, { "lpfFreqA", 5500 },
        { "revMode", 3 }, { "revDecay", 1.0f }, { "revMix", 15 }, { "gain", 2 } } },

    { "Breakup", "ER06_Closed212_Cap.wav", nullptr, PowerAmp { 1, 0, 5.5f, 5.0f, 6.0f, 5.0f }, true,
      { { "revMode", 2 }, { "revDecay", 0.8f }, { "revMix", 14 }, { "gain", -2 } } },

    { "Crunch", "ER01_Closed412_Cap.wav", "ER02_Closed412_Edge.wav", PowerAmp { 1, 0, 6.5f, 5.5f, 5.5f, 6.0f }, false,
      { { "mixAB", 40 }, { "hpfFreqA", 95 }, { "hpfOnB", 1 }, { "hpfFreqB", 95 } } },

    { "High Gain", "ER03_Closed412_Cone.wav", "ER04_Closed412_OffAxis.wav", PowerAmp { 3, 0, 7.0f, 4.5f, 6.0f, 8.0f }, false,
      { { "mixAB", 30 }, { "hpfFreqA", 100 }, { "lpfOnA", 1 }, { "lpfFreqA", 7500 },
        { "hpfOnB", 1 }, { "hpfFreqB", 100 } } },

    { "Lead Echo", "ER01_Closed412_Cap.wav", nullptr, PowerAmp { 1, 0, 6.0f, 5.0f, 6.5f, 6.0f }, true,
      { { "hpfFreqA", 90 }, { "delayOn", 1 }, { "delayTime", 5 }, { "delayRepeats", 30 }, { "delayMix", 18 },
        { "revMode", 1 }, { "revDecay", 3.5f }, { "revMix", 22 }, { "gain", -3 } } },

    { "Ambient", "TS09_Open212_Cap.wav", nullptr, std::nullopt, true,
      { { "chorusOn", 1 }, { "chorusDepth", 60 },
        { "delayOn", 1 }, { "delayTime", 4 }, { "delayRepeats", 55 }, { "delayMix", 30 },
        { "revMode", 4 }, { "revDecay", 6.0f }, { "revMix", 45 } } },

    { "Surf Spring", "TS05_Open210_Cap.wav", nullptr, PowerAmp { 0, 0, 3.0f, 5.0f, 6.0f, 4.0f }, true,
      { { "revMode", 5 }, { "revDecay", 3.2f }, { "revMix", 35 } } },

    { "Bass 8x10", "LT01_Bass810_Cap.wav", nullptr, std::nullopt, false,
      { { "hpfFreqA", 35 }, { "lpfOnA", 1 }, { "lpfFreqA", 5000 } } },

    { "Bass Growl", "LT05_Bass410Horn_Cap.wav", "LT10_Bass115_Cone.wav", PowerAmp { 3, 0, 5.0f, 6.0f, 5.5f, 4.0f }, false,
      { { "mixAB", 45 }, { "hpfFreqA", 40 }, { "hpfOnB", 1 }, { "hpfFreqB", 40 }, { "gain", 3 } } },

    { "Bass 1x15", "LT09_Bass115_Cap.wav", nullptr, PowerAmp { 0, 1, 3.0f, 6.5f, 4.0f, 3.0f }, false,
      { { "hpfFreqA", 35 }, { "lpfOnA", 1 }, { "lpfFreqA", 3500 } } },
};

void setControl (TarnwellAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    if (parameter == nullptr)
    {
        std::fprintf (stderr, "no parameter %s\n", id);
        std::exit (1);
    }
    // Continuous controls keep the value written here bit for bit; switches and choices
    // take their whole numbers exactly through the 0..1 form.
    if (auto* exact = tarnwell::findExactParameter (p.parameters, id))
        exact->setPlainValueNotifyingHost (value);
    else
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void loadFactoryIr (TarnwellAudioProcessor& p, int slot, const char* file)
{
    SlotRef ref;
    ref.status = SlotRef::Ready;
    ref.bundled = true;
    ref.id = file;
    ref.name = file;
    p.loadSlotIr (slot, ref);
    if (p.slotRefs[(size_t) slot].status != SlotRef::Ready)
    {
        std::fprintf (stderr, "factory IR %s did not load\n", file);
        std::exit (1);
    }
}

bool writePreset (TarnwellAudioProcessor& p, const FactorySound& sound, const juce::File& folder)
{
    WorkspaceSnapshot plain;
    plain.live = p.fallbackSound();
    p.history.restore (makeWorkspaceTree (plain));

    loadFactoryIr (p, 0, sound.irI);
    if (sound.irII != nullptr)
        loadFactoryIr (p, 1, sound.irII);
    p.setTwoIrs (sound.irII != nullptr);

    p.setAmpOn (sound.amp.has_value());
    if (const auto& amp = sound.amp)
    {
        setControl (p, "tubeType", (float) amp->tube);
        setControl (p, "tubeTopo", (float) amp->topology);
        setControl (p, "tubeDrive", amp->drive);
        setControl (p, "tubeDepth", amp->depth);
        setControl (p, "presence", amp->presence);
        setControl (p, "tight", amp->tight);
    }

    p.setFxOn (sound.effects);
    // In order: a mode change recalls that mode's decay, which a later "revDecay" then replaces.
    for (const auto& [id, value] : sound.controls)
        setControl (p, id, value);

    p.presetMeta = PresetMeta {};
    p.presetMeta.name = sound.name;
    // A fixed date keeps the files the same from one run to the next.
    p.presetMeta.createdAt = "2026-12-16T12:00:00.000Z";
    p.presetMeta.modifiedAt = p.presetMeta.createdAt;

    const auto document = p.buildStateDocument (true);
    const auto text = StateDocument::writeToml (document, false);
    juce::MemoryBlock data (text.data(), text.size());
    const auto file = presetFileForName (sound.name, folder);
    std::printf ("%-24s %7d bytes\n", sound.name, (int) data.getSize());
    return ! data.isEmpty() && file.replaceWithData (data.getData(), data.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // The processor reads and writes preferences under the config folder: keep the user's own out of it.
    const juce::TemporaryFile scratch;
    scratch.getFile().createDirectory();
    ::setenv ("HOME", scratch.getFile().getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", scratch.getFile().getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        TarnwellAudioProcessor processor;
        for (const auto& sound : kSounds)
        {
            if (! writePreset (processor, sound, folder))
            {
                std::fprintf (stderr, "failed to write %s\n", sound.name);
                result = 1;
                break;
            }
        }
    }
    scratch.getFile().deleteRecursively();
    return result;
}
