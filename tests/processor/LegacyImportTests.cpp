/*
 * Builds saved states in several older layouts, feeds them to a TarnwellAudioProcessor as a
 * session state or as preset data, and checks what arrives. The helpers assemble parameter, IR and
 * pool trees, which binaryXml turns into the block the processor reads. The import tests follow IR
 * ids, trims, registers and the baseline text that decides whether a sound shows as modified. The
 * LegacyXml tests send malformed or oversized text, which must be refused with the current sound
 * left as it was.
 */
#include <gtest/gtest.h>

#include "convolution/IrLoading.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/LegacyXmlBytes.h"
#include "support/RepeatedText.h"

#include <initializer_list>

// Legacy states are made here with the framework's own binary XML writer, in the layouts
// earlier releases wrote.

using testsupport::binaryXml;
using testsupport::binaryXmlText;
using testsupport::distinctNamesDescending;
using testsupport::repeated;

namespace
{
// Takes the same entry point as a host restoring a session. It reports no error, so tests have to
// look at the processor afterwards.
void importLegacy (TarnwellAudioProcessor& p, const juce::ValueTree& tree)
{
    const auto block = binaryXml (tree);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A parameter tree as the oldest releases wrote it: no layout markers, only the values given.
juce::ValueTree legacyParams (std::initializer_list<std::pair<const char*, double>> values)
{
    juce::ValueTree params ("PARAMS");
    for (const auto& [id, value] : values)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        params.appendChild (param, nullptr);
    }
    return params;
}

// A short WAV IR whose impulse comes after `silence` samples, as Base64 text.
juce::String wavBase64 (int silence, float level = 0.9f)
{
    juce::AudioBuffer<float> ir (1, 1200);
    ir.clear();
    // The decay starts at index `silence` and falls to about 37% after 80 samples. Odd samples are
    // negated and scaled by 0.6. With 200 the first non-zero sample is at index 200, which makes a
    // skipped lead-in detectable.
    for (int i = silence; i < 1200; ++i)
        ir.setSample (0, i, level * (float) std::exp (-(i - silence) / 80.0) * (i % 2 == 0 ? 1.0f : -0.6f));
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        // The writer owns the stream, and both are destroyed at the closing brace. That completes
        // the WAV header and trims `bytes` to what was written, so encoding must wait until after
        // this scope.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// An empty argument still creates the property, with empty text, so tests can build entries that
// have no id, no path or no audio.
juce::ValueTree poolEntry (const juce::String& id, const juce::String& path, const juce::String& wav)
{
    juce::ValueTree entry ("IR");
    entry.setProperty ("id", id, nullptr);
    entry.setProperty ("path", path, nullptr);
    entry.setProperty ("wav", wav, nullptr);
    return entry;
}

juce::ValueTree legacyIrTree (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree ir ("IR");
    for (const auto& [name, value] : properties)
        ir.setProperty (name, value, nullptr);
    return ir;
}

float raw (TarnwellAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Puts together the later layout: metadata, an IR pool and a workspace whose only set part is the
// live sound. `baselineHash` is stored as given, so the caller decides whether it matches that
// sound.
juce::ValueTree workspaceState (int stateVersion, const Sound& live, const juce::String& baselineHash)
{
    juce::ValueTree root ("TarnwellState");
    root.setProperty ("stateVersion", stateVersion, nullptr);
    juce::ValueTree meta ("meta");
    meta.setProperty ("json", R"({ "name": "Old Lead", "author": "Someone" })", nullptr);
    meta.setProperty ("baselineHash", baselineHash, nullptr);
    meta.setProperty ("factory", true, nullptr);
    root.appendChild (meta, nullptr);

    juce::ValueTree pool ("IRPool");
    // The id must equal the one savedSound puts in slot B, or that slot would find no audio.
    pool.appendChild (poolEntry ("legacy-id", {}, wavBase64 (0)), nullptr);
    root.appendChild (pool, nullptr);

    WorkspaceSnapshot snapshot;
    snapshot.live = live;
    root.appendChild (makeWorkspaceTree (snapshot), nullptr);
    return root;
}

// Slot A names an ER01 file that the pool doesn't contain, while slot B depends on the pool entry.
// `trimA` is in whatever unit the state version implies.
Sound savedSound (float trimA)
{
    Sound sound;
    sound.params = legacyParams ({ { "gain", 4.0 } });
    sound.slotA = { SlotRef::Ready, true, "ER01_Closed412_Cap.wav", "ER01_Closed412_Cap.wav", {}, trimA };
    sound.slotB = { SlotRef::Ready, false, "legacy-id", "Mine.wav", {}, 1.0f };
    return sound;
}
} // namespace

TEST (LegacyImport, TheOldestLayoutBringsItsIrsRegistersAndConvertedTrims)
{
    juce::ValueTree root ("TarnwellState");
    root.setProperty ("stateVersion", 8, nullptr);
    // The old reverb numbering differs from the current one: revType 1 has to arrive as revMode 3.
    auto params = legacyParams ({ { "gain", 6.0 }, { "revType", 1.0 } });
    params.setProperty ("reverbOn", true, nullptr);
    root.appendChild (params, nullptr);
    // Slot A has neither a loaded nor a bundled marker and must still be filled. Slot B names its
    // IR by path, which is matched against the pool entry below.
    root.appendChild (legacyIrTree ({ { "aRef", "ER02_Closed412_Edge.wav" }, { "aTrim", 0.1 },
                                      { "bLoaded", true }, { "bRef", "/old/irs/cab.wav" }, { "bBundled", false } }), nullptr);
    juce::ValueTree pool ("IRPool");
    pool.appendChild (poolEntry ({}, "/old/irs/cab.wav", wavBase64 (200)), nullptr);   // the path is its id
    root.appendChild (pool, nullptr);

    juce::ValueTree snapshots ("Snapshots");
    snapshots.setProperty ("active", 7, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        // Each register nests Snap inside Reg, with its own IR and parameter trees. The gain
        // equals the index, so no register holds the 6 dB of the live sound.
        juce::ValueTree reg ("Reg"), snap ("Snap");
        snap.appendChild (legacyIrTree ({ { "aRef", "ER01_Closed412_Cap.wav" } }), nullptr);
        snap.appendChild (legacyParams ({ { "gain", (double) i } }), nullptr);
        reg.appendChild (snap, nullptr);
        snapshots.appendChild (reg, nullptr);
    }
    root.appendChild (snapshots, nullptr);

    TarnwellAudioProcessor p;
    importLegacy (p, root);

    // The live parameters win over the active register: register 3 was stored with gain 3, yet 6
    // is what must be heard.
    EXPECT_FLOAT_EQ (raw (p, "gain"), 6.0f);
    EXPECT_FLOAT_EQ (raw (p, "revMode"), 3.0f);   // the legacy "Room"
    EXPECT_TRUE (p.isFxOn());

    EXPECT_EQ (p.slotRefs[0].id, "ER02_Closed412_Edge.wav");
    // The conversion factor belongs to the IR: 53369 / 9600 for this one, so 0.1 becomes about
    // 0.556. ER01 uses 57420 in the workspace test.
    EXPECT_NEAR (p.slotRefs[0].trim, 53369 * 0.1 / 9600.0, 1e-6);

    ASSERT_EQ (p.irPool.size(), 1u);
    const auto& newId = p.irPool.begin()->first;
    EXPECT_TRUE (newId.startsWith ("ir-"));
    // The new id is computed from the pooled bytes, so the same audio gets the same id whatever
    // name or path the old state used. Slot B's reference has to be rewritten along with it.
    EXPECT_EQ (newId, makeUserIrId (p.irPool.begin()->second.getData(), p.irPool.begin()->second.getSize()));
    EXPECT_EQ (p.slotRefs[1].id, newId);
    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Ready);
    // Only the last part of the old path survives, as the display name; the path itself is
    // dropped.
    EXPECT_EQ (p.slotRefs[1].name, "cab.wav");
    EXPECT_TRUE (p.slotRefs[1].path.isEmpty());

    // Five register children give four registers; "active" 7 is register D.
    EXPECT_EQ (p.history.active, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (p.history.hasStored (i)) << i;

    // Earlier releases had no head trim: the IR with 200 samples of lead-in is applied whole.
    EXPECT_FALSE (p.isHeadTrimOn());
    EXPECT_EQ (p.engine.slotB.lastAppliedStart, 0);

    EXPECT_TRUE (p.presetMeta.name.isEmpty());
    EXPECT_FALSE (p.presetIsFactory);
    // This state stores no baseline, so the sound as imported becomes the baseline and shows as
    // unmodified.
    EXPECT_EQ (p.baselineText, p.currentSoundText());
    EXPECT_FALSE (p.history.canUndo());

    // The registers come from the same release: none of them trims either.
    for (const int i : { 0, 1, 2, 3 })
    {
        p.selectRegister (i);
        EXPECT_FALSE (p.isHeadTrimOn()) << i;
    }
}

TEST (LegacyImport, AWorkspaceKeepsOrConvertsTrimsByItsStateVersion)
{
    for (const int version : { 8, 9 })
    {
        const auto saved = savedSound (0.1f);
        TarnwellAudioProcessor p;
        importLegacy (p, workspaceState (version, saved, "stale"));

        // Before version 9 the trim is converted: 57420 * 0.1 / 9600 = 0.598. From version 9 on,
        // 0.1 is kept as it is.
        const double expectedTrim = version < 9 ? 57420 * 0.1 / 9600.0 : 0.1;
        EXPECT_NEAR (p.slotRefs[0].trim, expectedTrim, 1e-6) << version;
        EXPECT_EQ (p.slotRefs[1].status, SlotRef::Ready) << version;
        EXPECT_TRUE (p.slotRefs[1].id.startsWith ("ir-")) << version;
        EXPECT_EQ (p.irPool.count (p.slotRefs[1].id), 1u) << version;
        EXPECT_FLOAT_EQ (raw (p, "gain"), 4.0f);

        EXPECT_EQ (p.presetMeta.name, "Old Lead");
        EXPECT_EQ (p.presetMeta.author, "Someone");
        EXPECT_TRUE (p.presetIsFactory);
        EXPECT_EQ (p.baselineText, "stale"); // matches neither fingerprint: shown as modified
    }
}

TEST (LegacyImport, AStoredBaselineOfTheSoundAsSavedShowsItUnmodified)
{
    for (const int version : { 8, 9 })
    {
        auto saved = savedSound (0.1f);
        saved.slotB = {};   // a user IR's id changes on import, and with it the fingerprint
        TarnwellAudioProcessor p;
        // The hash is taken from the sound as saved, with the unconverted trim. For version 8 the
        // trim becomes 0.598 on import, so comparing the hash with the converted sound would
        // wrongly show it as modified. On a match the baseline becomes the current sound text.
        importLegacy (p, workspaceState (version, saved, legacySoundHash (saved)));
        EXPECT_EQ (p.baselineText, p.currentSoundText()) << version;
    }
}

TEST (LegacyImport, ASoundWithTwoPoolEntriesOfOneIdTakesTheLaterOne)
{
    const auto stateWith = [] (std::initializer_list<float> levels)
    {
        juce::ValueTree root ("TarnwellState");
        juce::ValueTree pool ("IRPool");
        for (const float level : levels)
            pool.appendChild (poolEntry ("dup", {}, wavBase64 (0, level)), nullptr);
        root.appendChild (pool, nullptr);
        auto sound = savedSound (1.0f);
        sound.slotB.id = "dup";
        // Here the sound sits directly under the root, without a workspace, so no registers come
        // with it.
        root.appendChild (Sound::toValueTree (sound), nullptr);
        return root;
    };

    // Imports the later entry alone to learn its content-based id, which the test with both
    // entries then expects in slot B.
    TarnwellAudioProcessor onlyLater;
    importLegacy (onlyLater, stateWith ({ 0.5f }));
    ASSERT_EQ (onlyLater.irPool.size(), 1u);

    TarnwellAudioProcessor p;
    importLegacy (p, stateWith ({ 0.9f, 0.5f }));
    // Both entries stay in the pool, because their different levels give different bytes and so
    // different ids. Only the lookup of "dup" has to choose.
    EXPECT_EQ (p.irPool.size(), 2u);
    EXPECT_EQ (p.slotRefs[1].id, onlyLater.irPool.begin()->first);
    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Ready);
    EXPECT_FLOAT_EQ (raw (p, "gain"), 4.0f);
    EXPECT_EQ (p.history.active, 0);
    EXPECT_FALSE (p.history.hasStored (1));
}

TEST (LegacyImport, ABareParameterTreeLoadsWithoutIrs)
{
    TarnwellAudioProcessor p;
    // Leftovers from an earlier sound. A bare parameter tree mentions neither IRs nor metadata, so
    // the import must clear these rather than keep them.
    p.irPool["ir-old"] = juce::MemoryBlock (10);
    p.presetMeta.name = "Before";

    importLegacy (p, legacyParams ({ { "gain", -3.0 }, { "hpfOnA", 1.0 } }));

    EXPECT_TRUE (p.irPool.empty());
    EXPECT_TRUE (p.slotRefs[0].isEmpty());
    EXPECT_TRUE (p.slotRefs[1].isEmpty());
    EXPECT_FLOAT_EQ (raw (p, "gain"), -3.0f);
    EXPECT_FALSE (p.isHeadTrimOn());
    EXPECT_TRUE (p.presetMeta.name.isEmpty());
    EXPECT_FALSE (p.presetIsFactory);
    EXPECT_EQ (p.baselineText, p.currentSoundText());
}

TEST (LegacyImport, AnUnknownRootImportsNothing)
{
    TarnwellAudioProcessor p;
    const auto sound = p.currentSoundText();
    const auto baseline = p.baselineText;
    const auto lists = p.irListChangeCount.load();

    juce::ValueTree root ("SomethingElse");
    // A valid parameter tree under the wrong root. Gain 9 would show up if the importer searched
    // for PARAMS without checking the root first.
    root.appendChild (legacyParams ({ { "gain", 9.0 } }), nullptr);
    importLegacy (p, root);

    EXPECT_EQ (p.currentSoundText(), sound);
    EXPECT_EQ (p.baselineText, baseline);
    EXPECT_EQ (p.presetMeta.name, "Default");
    // The counter still goes up by one, although nothing was imported.
    EXPECT_EQ (p.irListChangeCount.load(), lists + 1);

    // As a preset it is refused outright: its name must not show over the old sound.
    const auto block = binaryXml (root);
    // A returned value is an error; std::nullopt means the preset was loaded.
    EXPECT_TRUE (p.loadPresetData (static_cast<const char*> (block.getData()), (int) block.getSize(), "Foreign").has_value());
    EXPECT_EQ (p.presetMeta.name, "Default");
    EXPECT_EQ (p.currentSoundText(), sound);
}

TEST (LegacyImport, BrokenPartsAreSkippedAndTheRestApplies)
{
    juce::ValueTree root ("TarnwellState");
    // The version is text where a number is expected. Later parts break in the same spirit:
    // metadata that isn't JSON, a trim of "abc", a NaN drive and an infinite active register.
    root.setProperty ("stateVersion", "nine", nullptr);
    juce::ValueTree meta ("meta");
    meta.setProperty ("json", "{ not json", nullptr);
    root.appendChild (meta, nullptr);

    juce::ValueTree pool ("IRPool");
    pool.appendChild (poolEntry ("bad-base64", {}, "!!!not base64!!!"), nullptr);
    pool.appendChild (poolEntry ("not-audio", {}, juce::Base64::toBase64 ("plain text", 10)), nullptr);
    pool.appendChild (poolEntry ("no-audio", {}, {}), nullptr);
    // The audio is valid, but with neither id nor path no slot could refer to it, so it isn't
    // kept. Of the five entries only "good" reaches the pool.
    pool.appendChild (poolEntry ({}, {}, wavBase64 (0)), nullptr);   // no id at all
    pool.appendChild (poolEntry ("good", {}, wavBase64 (0)), nullptr);
    root.appendChild (pool, nullptr);

    root.appendChild (legacyParams ({ { "gain", 2.0 }, { "tubeDrive", std::numeric_limits<double>::quiet_NaN() } }), nullptr);
    root.appendChild (legacyIrTree ({ { "aRef", "good" }, { "aBundled", false }, { "aTrim", "abc" },
                                      { "bLoaded", true }, { "bRef", "not-audio" }, { "bBundled", false } }), nullptr);
    juce::ValueTree snapshots ("Snapshots");
    snapshots.setProperty ("active", std::numeric_limits<double>::infinity(), nullptr);
    snapshots.appendChild (juce::ValueTree ("NoSnapInside"), nullptr);
    root.appendChild (snapshots, nullptr);

    TarnwellAudioProcessor p;
    importLegacy (p, root);

    EXPECT_EQ (p.irPool.size(), 1u);
    EXPECT_EQ (p.slotRefs[0].status, SlotRef::Ready);
    // The slot keeps its reference and is marked missing instead of being emptied, although its
    // pool entry could not be decoded.
    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Missing);
    EXPECT_FLOAT_EQ (raw (p, "gain"), 2.0f);
    EXPECT_TRUE (std::isfinite (raw (p, "tubeDrive")));
    // Infinity can't choose a register, so the first one is active. This differs from the finite 7
    // in the oldest layout, which ends at the last register.
    EXPECT_EQ (p.history.active, 0);
    EXPECT_FALSE (p.history.hasStored (1));
    // Metadata that can't be parsed gives the default schema version and an empty name; it doesn't
    // stop the import.
    EXPECT_EQ (p.presetMeta.schemaVersion, 1);
    EXPECT_TRUE (p.presetMeta.name.isEmpty());
}

TEST (LegacyImport, IrsComeFromTheStateOnlyNeverFromFilesItNames)
{
    // The file really exists and holds a loadable WAV, so a missing slot proves that the importer
    // didn't open it, not that the path was bad. It is deleted when this object goes out of scope.
    const juce::TemporaryFile onDisk (".wav");
    juce::MemoryBlock bytes;
    {
        // The stream has to be destroyed before `bytes` is used, since that is when the block
        // shrinks to the size written.
        juce::MemoryOutputStream out (bytes, false);
        juce::Base64::convertFromBase64 (out, wavBase64 (0));
    }
    ASSERT_TRUE (onDisk.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    const auto path = onDisk.getFile().getFullPathName();

    juce::ValueTree root ("TarnwellState");
    root.appendChild (legacyParams ({}), nullptr);
    root.appendChild (legacyIrTree ({ { "aRef", path }, { "aBundled", false } }), nullptr);

    TarnwellAudioProcessor p;
    importLegacy (p, root);

    EXPECT_EQ (p.slotRefs[0].status, SlotRef::Missing);
    EXPECT_EQ (p.slotRefs[0].name, onDisk.getFile().getFileName());
    EXPECT_TRUE (p.slotRefs[0].path.isEmpty());
    EXPECT_TRUE (p.irPool.empty());
}

TEST (LegacyImport, ALegacyPresetLoadsUnderItsListedName)
{
    TarnwellAudioProcessor p;
    const auto block = binaryXml (workspaceState (9, savedSound (1.0f), {}));
    ASSERT_EQ (p.loadPresetData (static_cast<const char*> (block.getData()), (int) block.getSize(), "Listed"), std::nullopt);
    // The name passed by the caller replaces "Old Lead" from the metadata, while the factory flag
    // is still taken from there.
    EXPECT_EQ (p.presetMeta.name, "Listed");
    EXPECT_TRUE (p.presetIsFactory);
    EXPECT_FLOAT_EQ (raw (p, "gain"), 4.0f);
    // The state carries an empty baseline hash, and a freshly loaded preset counts as unmodified.
    EXPECT_EQ (p.baselineText, p.currentSoundText());
}

TEST (LegacyXml, OnlyWellFormedPayloadsReachTheFrameworksParser)
{
    const auto valid = binaryXml (legacyParams ({ { "gain", 1.0 } }));
    auto xml = tarnwell::readLegacyXml (valid.getData(), valid.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");

    // Magic number and length are passed separately from the text, so each can contradict it. The
    // integers are written little-endian, as the framework's own format has them.
    const auto withHeader = [] (juce::uint32 magic, juce::uint32 length, const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out.write (text.data(), text.size());
        out.flush();
        return block;
    };
    // In the first and last cases the header is right, with 7 and 6 bytes of text, so only the
    // encoding can be the reason for refusal. 0xF4 opens a four-byte sequence and nothing follows
    // it.
    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        { "a UTF-8 sequence cut off at the end", withHeader (0x21324356, 7, std::string ("<a b=\"") + '\xF4') },
        { "a length beyond the data", withHeader (0x21324356, 100, "<a/>") },
        { "no length", withHeader (0x21324356, 0, "<a/>") },
        { "another magic number", withHeader (0x21324357, 4, "<a/>") },
        { "only a header", withHeader (0x21324356, 4, "") },
        { "invalid UTF-8 inside", withHeader (0x21324356, 6, "<a\xC0\x80/>") },
    };
    for (const auto& [what, data] : refused)
    {
        // The reader is checked alone first, then through both ways into the processor, so a path
        // that skipped the reader would be noticed.
        EXPECT_EQ (tarnwell::readLegacyXml (data.getData(), data.getSize()), nullptr) << what;

        TarnwellAudioProcessor p;
        const auto sound = p.currentSoundText();
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (p.currentSoundText(), sound) << what;
        EXPECT_TRUE (p.loadPresetData (static_cast<const char*> (data.getData()), (int) data.getSize(), "X").has_value()) << what;
    }
}

namespace
{
// Attributes of distinct names: a name given twice is malformed before any limit counts.
std::string distinctAttributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"1\"";
    return text;
}
} // namespace

// Each payload would set the gain to 5 dB if the framework's parser read it; refused, it
// changes nothing, as a state and as preset data, which says why. The hidden shapes put a
// comment, a processing instruction or a stray quote where a looser pre-check lost count,
// and behind it nesting that overflowed the parser's stack, or floods that took seconds.
// Distinct names took seconds in the framework's pool of names, even from our own reader.
TEST (LegacyXml, TextTheParserMustNotSeeIsRefusedAndChangesNothing)
{
    const std::string params = "<PARAM id=\"gain\" value=\"5\"/>";
    // Opens and closes `depth` elements inside one another. 20 levels are accepted below and 40
    // are refused.
    const auto nested = [] (int depth) { return repeated ("<x>", depth) + repeated ("</x>", depth); };
    // `error` tells a broken limit from malformed text, so a payload refused for the wrong reason
    // fails too. The attribute case exceeds its limit by one, and the accepted texts further down
    // use exactly the limit.
    const struct
    {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        { "a document type whose entity gives the value",
          "<!DOCTYPE PARAMS [<!ENTITY five \"5\">]><PARAMS><PARAM id=\"gain\" value=\"&five;\"/></PARAMS>", "DocumentType" },
        { "an entity in lower case, behind a comment",
          "<!-- x --><!DOCTYPE PARAMS [<!entity five \"5\">]><PARAMS><PARAM id=\"gain\" value=\"&five;\"/></PARAMS>", "DocumentType" },
        { "30,000 nested elements", "<PARAMS>" + params + nested (30000) + "</PARAMS>", "DepthLimit" },
        { "nesting a little deeper than allowed", "<PARAMS>" + params + nested (40) + "</PARAMS>", "DepthLimit" },
        { "more elements than a state holds", "<PARAMS>" + params + repeated ("<x/>", 20001) + "</PARAMS>", "ElementLimit" },
        { "more attributes on one element than a state has", "<PARAMS" + distinctAttributes (kLegacyStateXmlLimits.maxAttributesPerElement + 1) + ">" + params + "</PARAMS>", "AttributeLimit" },
        { "a comment with a quote inside the start tag, then deep nesting",
          "<PARAMS <!-- \" -->>" + params + nested (30000) + "</PARAMS>", "NotAPreset" },
        { "a quote without a name before it, then deep nesting",
          "<PARAMS>" + params + "<a \"" + repeated ("<b>", 200000), "NotAPreset" },
        { "a processing instruction inside the start tag, then deep nesting",
          "<PARAMS <?p \" ?>>" + params + nested (30000) + "</PARAMS>", "NotAPreset" },
        { "a quote inside a tag's name, then deep nesting",
          "<PARAMS>" + params + "<x\"y>" + nested (30000) + "</PARAMS>", "NotAPreset" },
        { "a comment with '>' inside the start tag, then a flood of references",
          "<PARAMS <!-- > --> a=\"" + repeated ("&amp;", 80000) + "\">" + params + "</PARAMS>", "NotAPreset" },
        { "a comment with '>' inside the start tag, then a flood of attributes",
          "<PARAMS <!-- > -->" + distinctAttributes (100000) + ">" + params + "</PARAMS>", "NotAPreset" },
        { "60,000 distinct names, within every other bound",
          "<PARAMS>" + params + distinctNamesDescending (19990) + "</PARAMS>", "NameLimit" },
        { "an end tag that does not match", "<PARAMS>" + params + "</x>", "NotAPreset" },
        { "an unknown entity", "<PARAMS a=\"&five;\">" + params + "</PARAMS>", "NotAPreset" },
    };

    for (const auto& c : cases)
    {
        const auto block = binaryXmlText (c.text);
        // A new processor for each case, so a change made by one payload can't hide or cause a
        // failure in the next.
        TarnwellAudioProcessor p;
        const auto sound = p.currentSoundText();

        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.currentSoundText(), sound) << c.what;

        // setStateInformation refuses silently, while loadPresetData returns the reason. Both must
        // leave the sound alone, and the name "X" must not be taken over.
        const auto error = p.loadPresetData (static_cast<const char*> (block.getData()), (int) block.getSize(), "X");
        EXPECT_EQ (error.has_value() ? error->error : juce::String(), c.error) << c.what;
        EXPECT_EQ (p.currentSoundText(), sound) << c.what;
        EXPECT_EQ (p.presetMeta.name, "Default") << c.what;
    }

    // The same texts without the fault load, references far into a long value included:
    // they cost the reader no more than any other byte.
    const std::string plain[] = {
        "<PARAMS>" + params + nested (20) + "</PARAMS>",
        "<PARAMS a=\"" + std::string (70000, 'q') + repeated ("&amp;", 80000) + "\">" + params + "</PARAMS>",
        "<PARAMS" + distinctAttributes (kLegacyStateXmlLimits.maxAttributesPerElement) + ">" + params + "</PARAMS>",
        "<PARAMS>" + params + distinctNamesDescending (300) + "</PARAMS>",   // 904 distinct names
    };
    for (const auto& text : plain)
    {
        const auto block = binaryXmlText (text);
        TarnwellAudioProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());
        // Some of these texts run to hundreds of kilobytes, so a failure prints only the first 40
        // characters.
        EXPECT_FLOAT_EQ (raw (p, "gain"), 5.0f) << text.substr (0, 40);
    }
}

// The framework writes every character beyond ASCII in an attribute as a reference: a state
// saved under Cyrillic and Japanese folders holds thousands of them in its recent IR list.
TEST (LegacyImport, AStateWithLongNonAsciiRecentIrPathsImportsWhole)
{
    const auto seed = juce::File (HALVORNE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("legacy-corpus/recent-irs-non-ascii");
    juce::MemoryBlock block;
    // Without the seed file the test stops here instead of going on with an empty block.
    ASSERT_TRUE (seed.loadFileAsData (block));

    // Runs both entry points, since the long list must pass the reader's limits as a session state
    // and as preset data.
    for (const bool asPreset : { false, true })
    {
        TarnwellAudioProcessor p;
        if (asPreset)
            ASSERT_EQ (p.loadPresetData (static_cast<const char*> (block.getData()), (int) block.getSize(), "Old"), std::nullopt);
        else
            p.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (raw (p, "gain"), 4.0f) << asPreset;
        EXPECT_EQ (p.slotRefs[0].id, "ER01_Closed412_Cap.wav") << asPreset;
        // The size must be certain before entries 0 and 49 are read. These are cabinet numbers 1
        // and 50, so the list is complete and in its saved order.
        ASSERT_EQ (p.recentUserIrs.size(), 50) << asPreset;
        // Plain string literals are taken as ASCII by juce::String, so the expected paths need
        // fromUTF8.
        EXPECT_EQ (p.recentUserIrs[0], juce::String::fromUTF8 ("/home/пользователь/Музыка/Импульсные характеристики/Коллекция для записи в студии/"
                                                               "Гитарные кабинеты 4x12/Винтажный кабинет номер 1, микрофон у края диффузора.wav"));
        EXPECT_EQ (p.recentUserIrs[49], juce::String::fromUTF8 ("/home/ユーザー/音楽/インパルス応答/スタジオ録音用のコレクション/ギターキャビネット4x12/"
                                                                "ヴィンテージのキャビネット番号50、コーンの端に置いたマイクで録音したもの.wav"));
    }
}
