/*
 * Drives whole processors through preset loading and saving, checking both what they play and what
 * they store. Factory presets each go into a new processor, which is fed synthetic audio in blocks
 * and judged on level, peak and offset. The other tests pass preset text between processors or
 * through scratch files, and compare names, times, sound text and history counts on success and on
 * refusal. A load returns an empty optional on success and an error otherwise. The playing tests
 * call prepareToPlay first, then processBlock, with timerCallback run by hand in between.
 */
#include <gtest/gtest.h>

#include "processor/TarnwellAudioProcessor.h"
#include "state/Presets.h"
#include "support/ExactValues.h"
#include "support/FileSizeLimit.h"
#include "support/TestSignals.h"
#include "support/TestWav.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::MemoryBlock presetBytes (TarnwellAudioProcessor& p)
{
    // The block stays empty when the writer refuses the document, so callers must take an empty
    // result as failure.
    juce::MemoryBlock data;
    p.writePresetData (data);
    return data;
}

std::optional<LoadError> loadBytes (TarnwellAudioProcessor& p, const juce::MemoryBlock& data, const juce::String& name = {})
{
    return p.loadPresetData (static_cast<const char*> (data.getData()), (int) data.getSize(), name);
}

void setParameter (TarnwellAudioProcessor& p, const char* id, float value)
{
    // The id must exist, as the pointer is used unchecked. The value is in the parameter's own
    // units, such as -6 for gain, and becomes the 0 to 1 position that hosts send, so listeners
    // are told as for a host change.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct ScratchFolder
{
    // The member initialiser has run by now, so the path is set. createTempFile only picks an
    // unused name and creates nothing, hence the explicit createDirectory.
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("presets");
};
} // namespace

TEST (FactoryPresetSounds, EachLoadsAndMakesFiniteNonSilentOutput)
{
    const auto noise = uniformNoise (48000, 7, 0.25f);
    juce::MidiBuffer midi;

    for (const auto& preset : listFactoryPresets())
    {
        TarnwellAudioProcessor p;
        ASSERT_EQ (p.loadPresetData (preset.data, preset.size, preset.name), std::nullopt) << preset.name;
        EXPECT_EQ (p.presetMeta.name, preset.name);
        EXPECT_TRUE (p.presetIsFactory);
        EXPECT_EQ (p.baselineText, p.currentSoundText());
        EXPECT_EQ (p.slotRefs[0].status, SlotRef::Ready) << preset.name;
        if (p.isTwoIrs())
            EXPECT_EQ (p.slotRefs[1].status, SlotRef::Ready) << preset.name;

        p.prepareToPlay (48000.0, 512);
        double energy = 0.0;
        bool finite = true;
        // Only whole blocks are played: 48000 samples give 93 blocks of 512, and the last 384
        // samples are left out.
        for (int start = 0; start + 512 <= (int) noise.size(); start += 512)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data() + start, 512);
            p.processBlock (buffer, midi);
            // Timer work runs at fixed places in the audio, once per 6 blocks or 3072 samples (64
            // ms at 48 kHz), without needing a message loop.
            if ((start / 512) % 6 == 0)
                p.timerCallback();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (y);
                    // The level is taken after the start-up has passed. The first block counted
                    // starts at 24064, and the 46 blocks from there hold 47104 samples over two
                    // channels, close enough to the divisor of 48000 for a floor of 0.01 (-40
                    // dBFS).
                    if (start >= 24000)
                        energy += (double) y * y;
                }
        }
        EXPECT_TRUE (finite) << preset.name;
        EXPECT_GT (std::sqrt (energy / 48000.0), 0.01) << preset.name;
    }
}

namespace
{
// Plucked strings (Karplus-Strong): a strummed E major, A major and G major, then three
// single notes up the neck, peaking at -6 dBFS like a hot guitar signal.
std::vector<float> pluckedGuitar (double rate)
{
    const std::vector<std::vector<double>> strums = { { 82.4, 123.5, 164.8, 207.7, 246.9, 329.6 },
                                                      { 110.0, 164.8, 220.0, 277.2, 329.6 },
                                                      { 196.0, 246.9, 293.7, 392.0 },
                                                      { 329.6 }, { 440.0 }, { 659.3 } };
    // Each row gets 0.6 s, 28800 samples at 48 kHz, so the six rows make 172800 samples or 3.6 s.
    const int strumLength = (int) (0.6 * rate);
    std::vector<float> out ((size_t) strumLength * strums.size(), 0.0f);
    const auto excitation = uniformNoise (4096, 3);
    // Runs on across all strings, so each starts from its own stretch of noise. At 48 kHz they
    // need 4150 samples in all, so the last string wraps round to the start of the 4096.
    size_t next = 0;

    for (size_t strum = 0; strum < strums.size(); ++strum)
        for (size_t string = 0; string < strums[strum].size(); ++string)
        {
            // The delay line is one period long, which sets the pitch: 48000 / 440 is 109.09,
            // rounded to 109, or about 440.4 Hz.
            const auto period = (size_t) std::lround (rate / strums[strum][string]);
            std::vector<float> line (period);
            for (auto& s : line)
                s = excitation[next++ % excitation.size()];

            float previous = 0.0f;
            // Strings in a strum enter 12 ms apart, 576 samples at 48 kHz, so the sixth starts
            // 2880 samples in. Each stops where the next row begins and does not ring over into
            // it.
            const size_t start = strum * (size_t) strumLength + string * (size_t) (0.012 * rate);
            for (size_t i = start, k = 0; i < (strum + 1) * (size_t) strumLength; ++i, ++k)
            {
                const float current = line[k % period];
                // After it is read, each sample is replaced by nearly the average of itself and
                // the one before. The averaging dulls the tone on every pass, and 0.498 instead of
                // 0.5 keeps the loop gain at 0.996 or less, so the note dies away and cannot build
                // up.
                line[k % period] = 0.498f * (current + previous);
                previous = current;
                out[i] += current;
            }
        }

    float peak = 0.0f;
    for (auto s : out)
        peak = std::max (peak, std::abs (s));
    // A peak of 0.5 is -6 dBFS. The division needs a signal that is not all zero, which the noise
    // in the delay lines provides.
    for (auto& s : out)
        s *= 0.5f / peak;
    return out;
}

// The RMS covers the part after the fade-in, peak and mean the whole render. Peak and mean are
// linear, with 1.0 as full scale.
struct RenderedLevel
{
    double rmsDb = 0.0, peak = 0.0, mean = 0.0;
};

// Plays the input into both channels and measures them together. The input needs at least 12800
// samples: the first block counted for the RMS starts at 12288, and with none counted the division
// would be 0 / 0.
RenderedLevel renderLevel (TarnwellAudioProcessor& p, const std::vector<float>& input)
{
    constexpr int block = 512;
    juce::MidiBuffer midi;
    p.prepareToPlay (48000.0, block);

    double energy = 0.0, sum = 0.0, peak = 0.0;
    long counted = 0, summed = 0;
    for (int start = 0; start + block <= (int) input.size(); start += block)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, block);
        p.processBlock (buffer, midi);
        if ((start / block) % 3 == 0)
            p.timerCallback();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const double y = buffer.getSample (ch, i);
                // Peak and sum take in the fade-in as well, so a click or an offset right at the
                // start still counts.
                peak = std::max (peak, std::abs (y));
                sum += y;
                ++summed;
                if (start >= 12000) // past the IR fade-in
                {
                    energy += y * y;
                    ++counted;
                }
            }
    }
    // Energy is already squared, so the logarithm is multiplied by 10 and not 20. Silence gives
    // minus infinity, which is not near any finite median.
    return { 10.0 * std::log10 (energy / (double) counted), peak, sum / (double) summed };
}
} // namespace

// Stepping through the factory set must not jump in loudness, clip or push the speaker off centre.
TEST (FactoryPresetSounds, LevelsSitTogetherWithoutClippingOrOffset)
{
    const auto guitar = pluckedGuitar (48000.0);
    std::vector<std::pair<juce::String, RenderedLevel>> levels;

    for (const auto& preset : listFactoryPresets())
    {
        TarnwellAudioProcessor p;
        ASSERT_EQ (p.loadPresetData (preset.data, preset.size, preset.name), std::nullopt) << preset.name;
        levels.emplace_back (preset.name, renderLevel (p, guitar));
    }
    ASSERT_FALSE (levels.empty());

    std::vector<double> sorted;
    for (const auto& [name, level] : levels)
        sorted.push_back (level.rmsDb);
    std::sort (sorted.begin(), sorted.end());
    // With an even count this is the upper of the two middle values: of -20, -19, -18 and -17 dB
    // it is -18. Unlike an average, a median is hardly moved by one preset that is far off, so the
    // failure names that preset and not the others.
    const double median = sorted[sorted.size() / 2];

    for (const auto& [name, level] : levels)
    {
        // 3 dB to either side leaves at most 6 dB between any two presets.
        EXPECT_NEAR (level.rmsDb, median, 3.0) << name;
        EXPECT_LT (level.peak, 0.9) << name; // below full scale, with a little room
        EXPECT_LT (std::abs (level.mean), 1.0e-3) << name;
    }
}

TEST (PresetLoading, TheGivenNameReplacesTheDocumentsOwnAndAnEmptyOneKeepsIt)
{
    TarnwellAudioProcessor source;
    source.presetMeta.name = "Own Name";
    setParameter (source, "gain", -6.0f);
    const auto data = presetBytes (source);

    TarnwellAudioProcessor p;
    // Cleared first, so the check below shows the load setting it, even for bytes that do not come
    // from the factory list.
    p.presetIsFactory = false;
    ASSERT_EQ (loadBytes (p, data), std::nullopt);
    EXPECT_EQ (p.presetMeta.name, "Own Name");
    EXPECT_TRUE (p.presetIsFactory);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("gain")->load(), -6.0f);
    EXPECT_EQ (p.baselineText, p.currentSoundText());
    EXPECT_EQ (p.history.savedCount, p.history.changeCount);

    ASSERT_EQ (loadBytes (p, data, "Listed Name"), std::nullopt);
    EXPECT_EQ (p.presetMeta.name, "Listed Name");
}

TEST (PresetSaving, APresetCarriesTheAudioOfItsUserIrButNeitherItsPathNorOtherPoolEntries)
{
    ScratchFolder scratch;
    auto ir = juce::AudioBuffer<float> (1, 2400);
    ir.clear();
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, std::exp (-0.002f * (float) i) * (i % 7 == 0 ? 0.8f : -0.3f));
    const auto file = scratch.folder.getChildFile ("My Cab.wav");
    const auto wav = wavBytes (ir, 48000.0, 24);
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));

    TarnwellAudioProcessor source;
    SlotRef ref;
    ref.status = SlotRef::Ready;
    ref.id = "ir-unknown";
    ref.name = file.getFileName();
    ref.path = file.getFullPathName();
    source.loadSlotIr (0, ref);
    ASSERT_EQ (source.slotRefs[0].status, SlotRef::Ready);
    const auto id = source.slotRefs[0].id;
    source.irPool["ir-0000000000000000"] = juce::MemoryBlock ("unrelated", 9);

    const auto data = presetBytes (source);
    const auto text = data.toString();
    EXPECT_NE (text.indexOf ("[[ir]]"), -1);
    // First and last position agree only when the header occurs once, so exactly one IR was
    // embedded.
    EXPECT_EQ (text.indexOf ("[[ir]]"), text.lastIndexOf ("[[ir]]"));
    EXPECT_TRUE (text.contains (id));
    EXPECT_FALSE (text.contains ("ir-0000000000000000"));
    EXPECT_FALSE (text.contains (scratch.folder.getFullPathName()));

    // Elsewhere, with the file gone: the slot is read from the preset alone.
    file.deleteFile();
    TarnwellAudioProcessor p;
    ASSERT_EQ (loadBytes (p, data), std::nullopt);
    EXPECT_EQ (p.slotRefs[0].status, SlotRef::Ready);
    EXPECT_EQ (p.slotRefs[0].id, id);
    EXPECT_EQ (p.slotRefs[0].name, "My Cab.wav");
    EXPECT_TRUE (p.slotRefs[0].path.isEmpty());
    EXPECT_EQ (p.irPool.size(), 1u);
}

TEST (PresetLoading, DataThatDoesNotReadChangesNothingAndSaysWhy)
{
    TarnwellAudioProcessor p;
    setParameter (p, "gain", 3.0f);
    p.history.commit();
    p.presetMeta.name = "Current";
    const auto sound = p.currentSoundText();
    const auto changes = p.history.changeCount;

    const auto preset = presetBytes (p);
    juce::MemoryBlock fullState;
    p.getStateInformation (fullState);
    juce::MemoryBlock oversized ((size_t) StateDocument::kMaxPresetBytes + 1);
    oversized.fillWith ('#');   // a comment: well-formed, only too long
    juce::MemoryBlock garbage (4096);
    // Repeatable junk: i = 0 gives 0, and i = 1 gives 7919 >> 3 = 989, of which the low byte 221
    // is kept.
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) ((i * 7919u) >> 3);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "truncated", juce::MemoryBlock (preset.getData(), preset.getSize() / 2) },
        { "binary garbage", garbage },
        { "a full state with its session", fullState },
        { "over the size limit", oversized },
    };
    for (const auto& [name, data] : cases)
    {
        // The name passed in would show up in presetMeta if a load stored it before the data had
        // proved readable.
        EXPECT_TRUE (loadBytes (p, data, "Refused").has_value()) << name;
        EXPECT_EQ (p.presetMeta.name, "Current") << name;
        EXPECT_EQ (p.currentSoundText(), sound) << name;
        EXPECT_EQ (p.history.changeCount, changes) << name;
    }
    EXPECT_TRUE (p.loadPresetData (nullptr, 10, "Refused").has_value());

    // While the history applies a sound it takes no other: a good preset is refused too.
    p.history.busy = true;
    EXPECT_TRUE (loadBytes (p, preset, "Refused").has_value());
    p.history.busy = false;
    EXPECT_EQ (p.presetMeta.name, "Current");
    EXPECT_EQ (p.history.changeCount, changes);
}

TEST (PresetSaving, RoundTripThroughAFileKeepsTheSoundAndTheUncleanedName)
{
    ScratchFolder scratch;
    TarnwellAudioProcessor p;
    p.presetMeta.name = "Lead: A/B";
    setParameter (p, "tubeDrive", 7.5f);
    setParameter (p, "revMode", 3.0f);
    p.setAmpOn (true);

    auto file = presetFileForName (p.presetMeta.name, scratch.folder);
    ASSERT_TRUE (savePresetToFile (p, file));
    // Only the file name is cleaned, here of the colon and the slash. The preset keeps the typed
    // name, and presetExists must find the file from that uncleaned name.
    EXPECT_EQ (file.getFileName(), "Lead AB.halvorne");
    EXPECT_TRUE (presetExists ("Lead: A/B", scratch.folder));
    EXPECT_FALSE (p.presetMeta.createdAt.isEmpty());

    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    TarnwellAudioProcessor q;
    ASSERT_EQ (loadBytes (q, data), std::nullopt);
    EXPECT_EQ (q.presetMeta.name, "Lead: A/B");
    EXPECT_EQ (q.presetMeta.createdAt, p.presetMeta.createdAt);
    EXPECT_EQ (q.currentSoundText(), p.currentSoundText());
}

TEST (PresetSaving, TheFileGetsThePresetExtensionAfterTheWholeName)
{
    ScratchFolder scratch;
    TarnwellAudioProcessor p;

    // A dot is part of the name the user typed, never the start of an extension to replace.
    const std::pair<const char*, const char*> cases[] = {
        { "Caps.HALVORNE", "Caps.HALVORNE" },
        { "Old.tarnwell", "Old.tarnwell.halvorne" },
        { "my.preset.txt", "my.preset.txt.halvorne" },
        { "Mr. Crunch", "Mr. Crunch.halvorne" },
        { "Plain", "Plain.halvorne" },
    };
    for (const auto& [chosen, written] : cases)
    {
        // The save writes the final name back into file, so it cannot be const and is checked
        // after the call. The extension is matched without regard to case, so Caps.HALVORNE gets
        // no second one.
        auto file = scratch.folder.getChildFile (chosen);
        ASSERT_TRUE (savePresetToFile (p, file)) << chosen;
        EXPECT_EQ (file.getFileName(), written);
        EXPECT_TRUE (file.existsAsFile()) << written;
    }

    juce::File none;
    EXPECT_FALSE (savePresetToFile (p, none));
}

TEST (PresetSaving, ASecondSaveKeepsTheCreationTimeAndStampsANewModification)
{
    ScratchFolder scratch;
    TarnwellAudioProcessor p;
    p.presetMeta.createdAt = "2020-01-01T00:00:00.000Z";
    p.presetMeta.modifiedAt = "2020-01-01T00:00:00.000Z";

    auto file = scratch.folder.getChildFile ("Again.halvorne");
    ASSERT_TRUE (savePresetToFile (p, file));
    EXPECT_EQ (p.presetMeta.createdAt, "2020-01-01T00:00:00.000Z");
    EXPECT_NE (p.presetMeta.modifiedAt, "2020-01-01T00:00:00.000Z");
    // juce::Time counts months from 0, so this is 1 January 2025. The machine's clock must be
    // later than that.
    EXPECT_TRUE (juce::Time::fromISO8601 (p.presetMeta.modifiedAt) > juce::Time (2025, 0, 1, 0, 0));
}

TEST (PresetSaving, ADocumentTheWriterRefusesLeavesTheOldFileAlone)
{
    ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("Keep.halvorne");
    ASSERT_TRUE (file.replaceWithText ("old contents"));

    TarnwellAudioProcessor p;
    p.presetMeta.name = juce::String::repeatedString ("n", StateDocument::kMaxStringBytes + 1);
    juce::MemoryBlock refused;
    p.writePresetData (refused);
    EXPECT_TRUE (refused.isEmpty());

    EXPECT_FALSE (savePresetToFile (p, file));
    EXPECT_EQ (file.loadFileAsString(), "old contents");
}

// On a full disk the framework's own replace renamed a short temporary file over the preset
// and called it a success.
TEST (PresetSaving, ASaveThatDoesNotFitLeavesTheOldPresetByteForByteAndFails)
{
    ScratchFolder scratch;
    TarnwellAudioProcessor p;
    p.presetMeta.modifiedAt = "2020-01-01T00:00:00.000Z";
    const auto size = presetBytes (p).getSize();
    ASSERT_GT (size, 512u);

    // The old preset is larger than the new one, as one embedding an IR would be.
    auto file = scratch.folder.getChildFile ("Keep.halvorne");
    juce::MemoryBlock old;
    for (int i = 0; i < 200; ++i)
        old.append (presetBytes (p).getData(), size);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

    // Both spellings must lead to the same file, since the save adds the missing extension to the
    // second.
    for (const auto& chosen : { "Keep.halvorne", "Keep" })
    {
        // The limit on file size plays the part of the full disk: the new preset needs about twice
        // what is allowed, so its write must break off.
        const auto code = runWithFileSizeLimit ((rlim_t) size / 2, [&] {
            auto target = scratch.folder.getChildFile (chosen);
            const auto result = savePresetToFile (p, target);
            const bool reported = ! result.ok() && result.error.isNotEmpty();
            const bool timesKept = p.presetMeta.modifiedAt == "2020-01-01T00:00:00.000Z";
            // Both findings are packed into one number: 1 for a missing error, 2 for changed
            // times, 3 for both and 0 when all is well.
            return (reported ? 0 : 1) | (timesKept ? 0 : 2);
        });
        EXPECT_EQ (code, 0) << chosen;

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        EXPECT_TRUE (now == old) << chosen << ": " << now.getSize() << " bytes";
        // A single file in the folder means that no temporary one stayed behind.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << chosen;
    }
}

TEST (PresetSaving, SavedPresetsAreFoundByTheWildcardInOrder)
{
    ScratchFolder scratch;
    TarnwellAudioProcessor p;
    for (const auto* name : { "Tone 10", "tone 9", "Bass" })
    {
        auto file = presetFileForName (name, scratch.folder);
        ASSERT_TRUE (savePresetToFile (p, file));
    }
    ASSERT_TRUE (scratch.folder.getChildFile ("Legacy.tarnwell").replaceWithText ("x"));
    ASSERT_TRUE (scratch.folder.getChildFile ("notes.txt").replaceWithText ("x"));

    // The wildcard takes in .tarnwell as well as .halvorne and leaves out notes.txt. Only names
    // are compared, so the contents need not be presets.
    auto files = scratch.folder.findChildFiles (juce::File::findFiles, false, presetWildcard());
    // The order ignores letter case and reads digits as numbers; a plain character comparison
    // would put Tone 10 before tone 9.
    sortPresetFiles (files.begin(), files.end());
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    EXPECT_EQ (names.joinIntoString ("|"), "Bass.halvorne|Legacy.tarnwell|tone 9.halvorne|Tone 10.halvorne");
}

TEST (PresetLoading, APresetsValuesAreTheLiveValuesBitForBit)
{
    TarnwellAudioProcessor p;
    const auto cases = exactvalues::table (p.parameters);
    auto document = p.buildStateDocument (true);
    // The values go straight into the document's tree and not through setValueNotifyingHost, so no
    // conversion to a 0 to 1 position can round them on the way in.
    exactvalues::write (document.sound.params, cases);
    const auto text = StateDocument::writeToml (document, false);

    // Loading the same text again into the same processor also catches a value that moves only
    // when it is set a second time.
    for (int load = 0; load < 3; ++load)
    {
        ASSERT_EQ (p.loadPresetData (text.data(), (int) text.size(), "Exact"), std::nullopt);
        exactvalues::expectKept (p.parameters, cases, "preset load");
        EXPECT_EQ (p.currentSoundText(), p.baselineText);
    }
}

// Loaded and written again with nothing changed, a preset is the same document: the factory
// ones as shipped (their file values are the values), and users' with dragged values.
TEST (PresetSaving, APresetLoadedAndWrittenAgainIsTheSameDocument)
{
    for (const auto& preset : listFactoryPresets())
    {
        TarnwellAudioProcessor p;
        ASSERT_EQ (p.loadPresetData (preset.data, preset.size, {}), std::nullopt) << preset.name;
        // The whole text is compared, so a change in how the writer orders or formats anything
        // fails here until the shipped presets match it. The empty name above matters too, as a
        // given one would end up in the document.
        EXPECT_EQ (presetBytes (p).toString(), juce::String::fromUTF8 (preset.data, preset.size)) << preset.name;
    }

    // One seeded generator runs through all 24 presets, so failures repeat, but a single preset
    // comes back only when the earlier ones are drawn before it.
    juce::Random random (20261217);
    for (int user = 0; user < 24; ++user)
    {
        TarnwellAudioProcessor p;
        for (const auto& spec : tarnwell::kParamSpecs)
            if (spec.kind == tarnwell::ParamKind::Float)
                p.parameters.getParameter (spec.id)->setValueNotifyingHost (random.nextFloat());
        auto written = presetBytes (p);

        for (int load = 1; load <= 3; ++load)
        {
            TarnwellAudioProcessor q;
            ASSERT_EQ (loadBytes (q, written), std::nullopt);
            const auto again = presetBytes (q);
            EXPECT_EQ (again.toString(), written.toString()) << "user preset " << user << ", load " << load;
            // The next round reads what this one wrote, so a shift that first shows on a later
            // trip is found as well.
            written = again;
        }
    }
}
