/*
 * Checks the text form of the plugin state: what StateDocument::writeToml produces, what
 * loadStateDocument accepts or refuses, and what a processor holds afterwards. Many tests write
 * baseDocument, edit the record or the text, and load the result; stateOf writes the processor out
 * again, so states can be compared as text. The full form carries the session and file paths, the
 * preset form does not. A user slot has to name an [[ir]] entry, and an entry has to be named by a
 * slot of the live sound or of a register. A refused load has to leave the processor as it was.
 */
#include "processor/TarnwellAudioProcessor.h"
#include "state/IrBlock.h"
#include "state/toml/TableReader.h"
#include "state/toml/TomlReader.h"
#include "state/toml/TomlValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
    std::string stateOf (TarnwellAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    // Gives nullopt on success and the error of a refused document otherwise. With full set to
    // false the text is read as a preset, where a session or a path is an unknown key.
    std::optional<LoadError> load (TarnwellAudioProcessor& p, const std::string& text, bool full = true)
    {
        return p.loadStateDocument (text.data(), text.size(), full);
    }

    /** 1-based line and column of the nth occurrence of needle. */
    std::pair<int, int> positionOf (const std::string& text, const std::string& needle, int nth = 0)
    {
        // nth counts from zero, so 2 asks for the third occurrence.
        size_t at = text.find (needle);

        while (nth-- > 0 && at != std::string::npos)
            at = text.find (needle, at + 1);

        EXPECT_NE (at, std::string::npos) << needle;

        if (at == std::string::npos)
            return { 0, 0 };

        const auto lineStart = text.rfind ('\n', at == 0 ? 0 : at - 1);
        const int line = 1 + (int) std::count (text.begin(), text.begin() + (std::ptrdiff_t) at, '\n');
        const int column = 1 + (int) (at - (lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1));
        return { line, column };
    }

    std::string replaced (std::string text, const std::string& from, const std::string& to)
    {
        // Changes the first occurrence only. [sound] is written before the registers, so a key
        // that both have is changed in the live sound.
        const auto at = text.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    }

    /** A few bytes standing in for a WAV file: the document does not look inside them. */
    juce::MemoryBlock fakeWav (char fill, size_t size = 100)
    {
        juce::MemoryBlock b (size);
        b.fillWith ((juce::uint8) fill);
        return b;
    }

    /** A real (short, mono or stereo) 32-bit WAV file. */
    juce::MemoryBlock wavFile (int seed, int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::Random random (seed);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * std::exp (-0.01f * (float) i));

        juce::MemoryBlock block;
        {
            // The writer owns the stream and completes the WAV header when it is destroyed. This
            // scope ends both before the block is returned, so the bytes are complete.
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, (unsigned int) channels, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        }
        return block;
    }

    juce::ValueTree paramsOf (TarnwellAudioProcessor& p) { return p.parameters.copyState(); }

    /** The base document: a user IR in slot I of the live sound, another only in register C. */
    StateDocument baseDocument (TarnwellAudioProcessor& p)
    {
        StateDocument doc;
        doc.name = "Base";
        doc.created = "2024-01-02T03:04:05Z";
        doc.modified = "2024-02-03T04:05:06Z";
        doc.appVersion = "1.0.2";
        doc.sound.params = paramsOf (p);
        doc.sound.slotA = { SlotRef::Ready, false, "ir-a", "a.wav", "/x/a.wav", 0.75f };

        Session session;
        session.baseline = "123";
        session.factory = true;
        Sound regC;
        regC.params = paramsOf (p);
        regC.slotB = { SlotRef::Ready, false, "ir-c", "c.wav", {}, 1.0f };
        session.registers[2] = regC;
        doc.session = session;

        // The live slot A names ir-a and register C names ir-c. A load refuses a user slot without
        // an entry and an entry that no slot names, so whoever removes one side has to remove the
        // other. ir-c has to stay last, because tests drop it with pop_back.
        doc.irs.push_back ({ "ir-a", "a.wav", fakeWav ('a') });
        doc.irs.push_back ({ "ir-c", "c.wav", fakeWav ('c') });
        return doc;
    }
}

// GoogleTest builds a new fixture object for each test, so each starts with a processor of its
// own.
class StateDocumentTest : public ::testing::Test
{
protected:
    std::unique_ptr<TarnwellAudioProcessor> p = std::make_unique<TarnwellAudioProcessor>();
};

TEST_F (StateDocumentTest, WrittenLayoutIsCanonical)
{
    const auto text = StateDocument::writeToml (baseDocument (*p), true);
    ASSERT_FALSE (text.empty());

    // rfind with start position 0 can match only at the beginning, so this checks the prefix of
    // the text.
    EXPECT_EQ (text.rfind ("format = 1\nname = \"Base\"\ncreated = \"2024-01-02T03:04:05Z\"\n"
                           "modified = \"2024-02-03T04:05:06Z\"\nappVersion = \"1.0.2\"\n\n[sound]\n"
                           "ampOn = false\nfxOn = false\ntwoIRs = false\nheadTrim = true\ninputSource = 0\n"
                           "revDecayPlate = 2.0\nrevDecayHall = 3.5\nrevDecayAmbience = 0.8\nrevDecayRoom = 1.3\n"
                           "revDecayModulated = 3.0\nrevDecaySpring = 2.6\n\n[sound.params]\ninputGain = 0.0\nbypass = false\n", 0), 0u);

    // Sections in order: sound, its sub-tables, session, its registers, then the IR tables.
    std::vector<size_t> order;

    for (const char* header : { "[sound.params]", "[sound.slotA]", "[session]", "[session.registerC]",
                                "[session.registerC.params]", "[session.registerC.slotB]", "[[ir]]" })
        order.push_back (text.find (std::string ("\n") + header + "\n"));

    // npos is the largest size_t, so a missing header sorts after the found ones. When the list is
    // sorted and its last entry was found, the headers before it must have been found too.
    EXPECT_TRUE (std::is_sorted (order.begin(), order.end()));
    EXPECT_EQ (order.back() == std::string::npos, false);
    EXPECT_NE (text.find ("[sound.slotA]\nuser = \"ir-a\"\ntrim = 0.75\npath = \"/x/a.wav\"\n"), std::string::npos);
    EXPECT_NE (text.find ("[session]\nactive = \"A\"\nbaseline = \"123\"\nfactory = true\nrecent = []\n\n"), std::string::npos);
    EXPECT_NE (text.find ("[[ir]]\nid = \"ir-a\"\nfile = \"a.wav\"\nwav = '''\n"), std::string::npos);
    // An empty slot writes no table, and a session without a tempo writes no tempo key.
    EXPECT_EQ (text.find ("[sound.slotB]"), std::string::npos);
    EXPECT_EQ (text.find ("tempo"), std::string::npos);

    // The preset form has neither session nor paths, but keeps the IRs.
    const auto preset = StateDocument::writeToml (baseDocument (*p), false);
    EXPECT_EQ (preset.find ("session"), std::string::npos);
    EXPECT_EQ (preset.find ("path"), std::string::npos);
    EXPECT_NE (preset.find ("[[ir]]"), std::string::npos);
}

TEST_F (StateDocumentTest, WriterClampsAndFallsBackToDefaults)
{
    auto doc = baseDocument (*p);
    doc.session.reset();
    auto params = doc.sound.params;

    auto setParam = [&] (const char* id, double v)
    {
        for (auto c : params)
            if (c["id"].toString() == id)
                c.setProperty ("value", v, nullptr);
    };

    // Values that are not finite take the default, NaN giving 5.0 and infinity 2.6, as do the
    // removed property and the removed child. Finite ones are rounded for choices and clamped to
    // the range: 2.5 becomes 3, -0.4 becomes 0, 250 becomes 100.0 and 0.1 becomes 0.25.
    setParam ("tubeDrive", std::nan (""));
    setParam ("tubeType", 2.5);
    setParam ("tubeTopo", -0.4);
    setParam ("mixAB", 250.0);
    params.setProperty ("revDecaySpring", std::numeric_limits<double>::infinity(), nullptr);
    params.setProperty ("revDecayRoom", 0.1, nullptr);
    params.removeProperty ("revDecayHall", nullptr);
    params.removeChild (params.getChildWithProperty ("id", "presence"), nullptr);

    const auto text = StateDocument::writeToml (doc, false);

    for (const char* expected : { "\ntubeDrive = 5.0\n", "\ntubeType = 3\n", "\ntubeTopo = 0\n", "\nmixAB = 100.0\n",
                                  "\nrevDecaySpring = 2.6\n", "\nrevDecayRoom = 0.25\n", "\nrevDecayHall = 3.5\n",
                                  "\npresence = 5.0\n" })
        EXPECT_NE (text.find (expected), std::string::npos) << expected;

    // The writer migrates a copy: an older tree is written in the current layout and stays as it was.
    Sound legacy;
    legacy.params = juce::ValueTree ("PARAMS");
    legacy.params.setProperty ("fxOn", true, nullptr);
    legacy.params.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "revMode", nullptr).setProperty ("value", 2.0, nullptr), nullptr);
    // createCopy is needed: a plain assignment would share the tree with legacy, and the
    // comparison below would hold even if the writer had changed it.
    const auto before = legacy.params.createCopy();
    toml::Table table = Sound::writeToml (legacy, false);
    EXPECT_TRUE (legacy.params.isEquivalentTo (before));
    ASSERT_NE (table.find ("params"), nullptr);
    // The older tree has no decay value, so the migrated revDecay and the Ambience decay both take
    // the default. scaled holds 0.8 as the integer 8, which makes the comparison exact.
    const auto* revDecay = table.find ("params")->asTable().find ("revDecay");
    ASSERT_NE (revDecay, nullptr);
    EXPECT_EQ (revDecay->asDecimal().scaled, 8);   // the Ambience default, 0.8 s
    EXPECT_EQ (table.find ("revDecayAmbience")->asDecimal().scaled, 8);
}

TEST_F (StateDocumentTest, PathThatIsNotValidUtf8IsWrittenAsText)
{
    auto doc = baseDocument (*p);
    doc.sound.slotA.path = juce::String (juce::CharPointer_UTF8 ("/x/\xff\xfe.wav"));
    doc.session->recent.add (juce::String (juce::CharPointer_UTF8 ("/y/\xc3.wav")));

    // Confirms that juce::String kept the raw byte; otherwise the writer would have nothing to
    // replace and the test would prove nothing.
    ASSERT_NE (std::string (doc.sound.slotA.path.toRawUTF8()).find ('\xff'), std::string::npos);

    const auto text = StateDocument::writeToml (doc, true);
    ASSERT_FALSE (text.empty());
    // Each bad byte becomes one U+FFFD, which is ef bf bd in UTF-8, so two bad bytes give two of
    // them.
    EXPECT_NE (text.find ("path = \"/x/\xef\xbf\xbd\xef\xbf\xbd.wav\""), std::string::npos);
    EXPECT_NE (text.find ("[[ir]]"), std::string::npos);
    EXPECT_EQ (p->loadStateDocument (text.data(), text.size(), true), std::nullopt);
}

TEST_F (StateDocumentTest, WriterLimitGivesEmptyText)
{
    auto doc = baseDocument (*p);
    // This name is refused in the full form, although that form accepts more than twice as much in
    // total further down. The limit met here is therefore on the single text, not on the whole
    // document.
    doc.name = juce::String::repeatedString ("n", 5665994);
    EXPECT_TRUE (StateDocument::writeToml (doc, true).empty());

    // Three IRs of 4 MiB break the preset form's output limit, not the full form's.
    doc = baseDocument (*p);
    doc.session.reset();
    doc.irs.clear();

    for (const char* id : { "ir-1", "ir-2", "ir-3" })
        doc.irs.push_back ({ id, "f.wav", fakeWav ('x', 4194304) });

    // Three times 4194304 bytes is 12582912 before encoding, already above the 12382610 bytes that
    // a load accepts for a preset.
    EXPECT_TRUE (StateDocument::writeToml (doc, false).empty());
    EXPECT_FALSE (StateDocument::writeToml (doc, true).empty());

    // An IR above 4 MiB is written without its audio.
    doc.irs = { { "ir-1", "f.wav", fakeWav ('x', 4194305) } };
    const auto text = StateDocument::writeToml (doc, false);
    EXPECT_NE (text.find ("[[ir]]\nid = \"ir-1\"\nfile = \"f.wav\"\n"), std::string::npos);
    EXPECT_EQ (text.find ("wav ="), std::string::npos);
}

TEST_F (StateDocumentTest, AttachIrOncePerUserIdAndWithoutAudioWhenMissing)
{
    StateDocument doc;
    IrPool pool;
    pool["ir-1"] = fakeWav ('1');
    const SlotRef user { SlotRef::Ready, false, "ir-1", "one.wav", {}, 1.0f };
    const SlotRef missing { SlotRef::Missing, false, "ir-2", "two.wav", {}, 1.0f };
    const SlotRef factory { SlotRef::Ready, true, "Cab.wav", "Cab.wav", {}, 1.0f };

    // user comes twice but is attached once, and factory and the empty slot add nothing. missing
    // has no audio in the pool but still gets an entry, so its reference can be resolved when the
    // document is loaded.
    for (const auto& s : { user, user, missing, factory, SlotRef {} })
        StateDocument::attachIr (doc, s, pool);

    ASSERT_EQ (doc.irs.size(), 2u);
    EXPECT_EQ (doc.irs[0].file, "one.wav");
    EXPECT_EQ (doc.irs[0].wav.getSize(), 100u);
    EXPECT_EQ (doc.irs[1].id, "ir-2");
    EXPECT_EQ (doc.irs[1].wav.getSize(), 0u);
}

TEST_F (StateDocumentTest, BrokenDocumentsGiveTheirErrorAndChangeNothing)
{
    const auto base = StateDocument::writeToml (baseDocument (*p), true);
    auto presetDoc = baseDocument (*p);
    // A preset cannot hold a path or a session. Without the session no slot names ir-c, so its
    // entry has to go too, or the unedited preset would already be refused.
    presetDoc.sound.slotA.path = {};
    presetDoc.session.reset();
    presetDoc.irs.pop_back();
    const auto preset = StateDocument::writeToml (presetDoc, false);
    // Appended to base, which has two entries, this becomes ir[2]. No slot names ir-x, so a case
    // that adds it to show another error relies on that error being reported first.
    const std::string extraIr = "\n[[ir]]\nid = \"ir-x\"\nfile = \"x.wav\"\n";
    // Has neither a session table nor an IR entry, so the cases below can add session or ir as a
    // plain value without defining the same key twice.
    auto bundledDoc = baseDocument (*p);
    bundledDoc.sound.slotA = { SlotRef::Ready, true, "Cab.wav", "Cab.wav", {}, 1.0f };
    bundledDoc.session.reset();
    bundledDoc.irs.clear();
    const auto bundled = StateDocument::writeToml (bundledDoc, false);
    // Root keys have to come before the first table header in TOML, so a new one is inserted right
    // after appVersion.
    const std::string rootKeysEnd = "appVersion = \"1.0.2\"\n";

    // A processor with a loaded document and an undo step, so that every part of it can show a change.
    ASSERT_EQ (load (*p, base), std::nullopt);
    p->parameters.getParameter ("gain")->setValueNotifyingHost (0.8f);
    p->history.commit();

    // error, path, at and detail are the expected fields of the LoadError. detail is 0 except in
    // the Refused cases, where it tells the reasons apart.
    struct Case
    {
        const char* name;
        std::string text;
        bool full;
        const char* error;
        const char* path;
        std::pair<int, int> at;
        int detail;
    };

    auto at = [] (const std::string& t, const std::string& needle, int skip = 0) { return positionOf (t, needle, skip); };
    juce::ignoreUnused (at);
    std::vector<Case> cases;
    auto add = [&] (const char* name, std::string text, bool full, const char* error, const char* path,
                    std::function<std::pair<int, int> (const std::string&)> where, int detail = 0)
    {
        // Has to run before the text is moved into the case. The position is looked up in the
        // edited text, so it follows changes in the written layout.
        auto position = where (text);
        cases.push_back ({ name, std::move (text), full, error, path, position, detail });
    };

    add ("format 2", replaced (base, "format = 1", "format = 2"), true, "Refused", "format",
         [&] (auto& t) { return at (t, "2\n"); }, 1);
    add ("format string", replaced (base, "format = 1", "format = \"1\""), true, "WrongType", "format",
         [&] (auto& t) { return at (t, "\"1\""); });
    add ("no name", replaced (base, "name = \"Base\"\n", ""), true, "Missing", "name",
         [] (auto&) { return std::pair (1, 1); });
    // Has two errors, the missing name and an entry that no slot names; the load reports the
    // missing name.
    add ("first problem decides", replaced (base, "name = \"Base\"\n", "") + extraIr, true, "Missing", "name",
         [] (auto&) { return std::pair (1, 1); });
    add ("session in a preset", preset + "\n[session]\nactive = \"A\"\n", false, "UnknownKey", "session",
         [&] (auto& t) { return at (t, "session]"); });
    add ("path in a preset", replaced (preset, "user = \"ir-a\"\n", "user = \"ir-a\"\npath = \"/p\"\n"), false, "UnknownKey",
         "sound.slotA.path", [&] (auto& t) { return at (t, "path = "); });
    add ("bundled and user", replaced (base, "user = \"ir-a\"", "bundled = \"x.wav\"\nuser = \"ir-a\""), true, "Refused",
         "sound.slotA.user", [&] (auto& t) { return at (t, "\"ir-a\""); }, 2);
    add ("neither bundled nor user", replaced (base, "user = \"ir-a\"\n", ""), true, "Refused", "sound.slotA.bundled",
         [&] (auto& t) { return at (t, "[sound.slotA]"); }, 3);
    add ("no trim", replaced (base, "trim = 0.75\n", ""), true, "Missing", "sound.slotA.trim",
         [&] (auto& t) { return at (t, "[sound.slotA]"); });
    add ("trim out of range", replaced (base, "trim = 0.75\n", "trim = 1.5\n"), true, "OutOfRange", "sound.slotA.trim",
         [&] (auto& t) { return at (t, "1.5"); });
    add ("unknown user id", replaced (base, "user = \"ir-a\"", "user = \"ir-zz\""), true, "Refused", "sound.slotA.user",
         [&] (auto& t) { return at (t, "\"ir-zz\""); }, 4);
    // Occurrence 2, counted from zero, is the appended id. The two before it are the user key of
    // slot A and the id of ir[0].
    add ("duplicate ir id", base + "\n[[ir]]\nid = \"ir-a\"\nfile = \"dup.wav\"\n", true, "Refused", "ir[2].id",
         [&] (auto& t) { return at (t, "\"ir-a\"", 2); }, 5);
    add ("ir named by no slot", base + extraIr, true, "Refused", "ir[2].id",
         [&] (auto& t) { return at (t, "\"ir-x\""); }, 6);
    add ("wav as a basic string", base + extraIr + "wav = \"AAAA\"\n", true, "WrongType", "ir[2].wav",
         [&] (auto& t) { return at (t, "\"AAAA\""); });
    // The error is at column 4 of the line with AAA, just past its three characters, where the
    // group is left incomplete.
    add ("malformed block", base + extraIr + "wav = '''\nAAA\n'''\n", true, "Malformed", "ir[2].wav",
         [&] (auto& t) { auto w = at (t, "AAA\n'''"); return std::pair (w.first, 4); });
    add ("active lower case", replaced (base, "active = \"A\"", "active = \"a\""), true, "Refused", "session.active",
         [&] (auto& t) { return at (t, "\"a\""); }, 7);
    add ("active two letters", replaced (base, "active = \"A\"", "active = \"AB\""), true, "Refused", "session.active",
         [&] (auto& t) { return at (t, "\"AB\""); }, 7);
    add ("active missing", replaced (base, "active = \"A\"\n", ""), true, "Missing", "session.active",
         [&] (auto& t) { return at (t, "[session]"); });
    add ("recent element not text", replaced (base, "recent = []", "recent = [1]"), true, "WrongType", "session.recent[0]",
         [&] (auto& t) { return at (t, "1]"); });
    // A NUL would cut the text short once read: "keep\u0000lost" must not load as "keep".
    add ("NUL in a text", replaced (base, "name = \"Base\"", "name = \"keep\\u0000lost\""), true, "Malformed", "name",
         [&] (auto& t) { return at (t, "\"keep"); });
    add ("NUL in a recent path", replaced (base, "recent = []", "recent = [\"/a\\u0000b.wav\"]"), true, "Malformed",
         "session.recent[0]", [&] (auto& t) { return at (t, "\"/a"); });
    add ("recent not an array", replaced (base, "recent = []", "recent = \"x\""), true, "WrongType", "session.recent",
         [&] (auto& t) { return at (t, "\"x\""); });
    // 1000 itself is accepted, as the tempo test further down shows, so this value lies just past
    // the reader's upper bound.
    add ("tempo too high", replaced (base, "recent = []\n", "recent = []\ntempo = 1000.5\n"), true, "OutOfRange", "session.tempo",
         [&] (auto& t) { return at (t, "1000.5"); });
    // A choice has to be written as an integer, whereas a decimal key also takes an integer, as
    // the trim of 1 in the reader test shows. The next key is part of the needle because 1.0 alone
    // would match inside appVersion.
    add ("choice as decimal", replaced (base, "\ntubeType = 1\n", "\ntubeType = 1.0\n"), true, "WrongType", "sound.params.tubeType",
         [&] (auto& t) { return at (t, "1.0\ntubeTopo"); });
    // The writer would clamp such a value to 0.25; the reader refuses it instead.
    add ("decay out of range", replaced (base, "revDecayRoom = 1.3", "revDecayRoom = 0.2"), true, "OutOfRange", "sound.revDecayRoom",
         [&] (auto& t) { return at (t, "0.2\nrevDecayModulated"); });
    add ("input source out of range", replaced (base, "inputSource = 0", "inputSource = 3"), true, "OutOfRange", "sound.inputSource",
         [&] (auto& t) { return at (t, "3\nrevDecayPlate"); });
    add ("sound not a table", "format = 1\nname = \"\"\ncreated = \"\"\nmodified = \"\"\nappVersion = \"\"\nsound = 5\n", true,
         "WrongType", "sound", [] (auto&) { return std::pair (6, 9); });
    add ("session not a table", replaced (bundled, rootKeysEnd, rootKeysEnd + "session = 5\n"), true, "WrongType", "session",
         [&] (auto& t) { return at (t, "5\n"); });
    add ("ir not a table array", replaced (bundled, rootKeysEnd, rootKeysEnd + "ir = 5\n"), true, "WrongType", "ir",
         [&] (auto& t) { return at (t, "5\n"); });
    add ("slot not a table", replaced (bundled, "[sound.params]", "slotB = true\n\n[sound.params]"), false, "WrongType", "sound.slotB",
         [&] (auto& t) { return at (t, "true\n\n[sound.params]"); });
    add ("unknown key", replaced (base, "[sound]\n", "[sound]\nbogus = 1\n"), true, "UnknownKey", "sound.bogus",
         [&] (auto& t) { return at (t, "bogus"); });
    add ("register with a bad parameter", replaced (base, "[session.registerC.params]\ninputGain = 0.0", "[session.registerC.params]\ninputGain = 30.0"),
         true, "OutOfRange", "session.registerC.params.inputGain", [&] (auto& t) { return at (t, "30.0"); });
    // The cut leaves a multi-line string open, so the error is at the end of the text, one column
    // past its last character. It belongs to no key, so the path is empty.
    add ("truncated", base.substr (0, base.find ("wav = '''") + 200), true, "UnterminatedString", "",
         [&] (auto& t) { return std::pair (1 + (int) std::count (t.begin(), t.end(), '\n'), 1 + (int) (t.size() - t.rfind ('\n') - 1)); });
    // Padded to 12382611 bytes, one more than a preset may have. The expected position is that of
    // the byte at offset 12382610, found by putting a marker there that occurs nowhere else in the
    // text.
    add ("over the preset limit", preset + std::string (12382611 - preset.size(), '\n'), false, "DocumentLimit", "",
         [] (auto& t) { return positionOf (t.substr (0, 12382610) + "\x01", "\x01"); });

    // Taken once for the whole loop. The cases share one processor, so a change left by one
    // refused load would also show in the cases after it.
    const auto before = stateOf (*p);
    const auto undoSteps = p->history.entries[0].undo.size();
    const auto poolSize = p->irPool.size();
    ASSERT_FALSE (before.empty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto error = load (*p, c.text, c.full);
        ASSERT_TRUE (error.has_value());
        EXPECT_EQ (error->error, c.error);
        EXPECT_EQ (error->path, c.path);
        EXPECT_EQ (error->line, c.at.first);
        EXPECT_EQ (error->column, c.at.second);
        EXPECT_EQ (error->detail, c.detail);

        EXPECT_EQ (stateOf (*p), before);
        EXPECT_EQ (p->history.entries[0].undo.size(), undoSteps);
        EXPECT_EQ (p->irPool.size(), poolSize);
        EXPECT_EQ (p->presetMeta.name, "Base");
        EXPECT_EQ (p->baselineText, "123");
    }
}

TEST_F (StateDocumentTest, HugeTextsAndOversizedBlocks)
{
    const auto before = stateOf (*p);

    // 60 MB: refused before parsing, at the byte at the limit.
    auto error = load (*p, std::string (60'000'000, ' '));
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (error->error, "DocumentLimit");
    EXPECT_EQ (error->line, 1);
    // Without a newline the column is the offset plus one, so the limit is 57718746 bytes.
    EXPECT_EQ (error->column, 57718747);

    // An embedded IR of exactly 4 MiB loads; one byte more is OutOfRange at the value, although
    // its text has the same length (one padding character fewer).
    auto doc = baseDocument (*p);
    doc.irs[0].wav = fakeWav ('q', 4194304);
    const auto text = StateDocument::writeToml (doc, true);
    const auto start = text.find ("wav = '''\n") + 10;
    const auto end = text.find ("'''", start);
    const std::vector<char> over (4194305, 'q');
    const auto overBlock = irblock::encode (over.data(), over.size());
    // With equal lengths the extra byte cannot be told from the length of the text; it shows only
    // in the padding or the decoded size.
    ASSERT_EQ (overBlock.size(), end - start);
    auto tooLarge = text;
    tooLarge.replace (start, end - start, overBlock);

    error = load (*p, tooLarge);
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (error->error, "OutOfRange");
    EXPECT_EQ (error->path, "ir[0].wav");
    // The first ''' opens the block of ir[0]. It lies before the replaced part, so its position in
    // text holds for tooLarge as well.
    EXPECT_EQ (std::pair (error->line, error->column), positionOf (text, "'''\n"));
    EXPECT_EQ (stateOf (*p), before);

    ASSERT_EQ (load (*p, text), std::nullopt);
    EXPECT_EQ (p->irPool["ir-a"].getSize(), 4194304u);
}

TEST_F (StateDocumentTest, SuccessfulLoadReplacesEverythingFromTheDocument)
{
    // Leaves traces in the pool, the description and register 1, which the load has to clear.
    p->irPool["ir-old"] = fakeWav ('o');
    p->presetMeta.description = "old";
    p->history.pasteIntoRegister (1, Sound::toValueTree (Sound::fromProcessor (*p)), {});
    const int irListCount = p->irListChangeCount.load();

    ASSERT_EQ (load (*p, StateDocument::writeToml (baseDocument (*p), true)), std::nullopt);

    EXPECT_EQ (p->presetMeta.name, "Base");
    EXPECT_EQ (p->presetMeta.createdAt, "2024-01-02T03:04:05Z");
    EXPECT_EQ (p->presetMeta.modifiedAt, "2024-02-03T04:05:06Z");
    EXPECT_EQ (p->presetMeta.appVersion, "1.0.2");
    EXPECT_TRUE (p->presetMeta.description.isEmpty());
    EXPECT_EQ (p->baselineText, "123");
    EXPECT_TRUE (p->presetIsFactory);
    EXPECT_EQ (p->irListChangeCount.load(), irListCount + 1);
    EXPECT_EQ (p->history.savedCount, p->history.changeCount);
    EXPECT_TRUE (p->legacyFingerprint.isEmpty());

    // The pool holds exactly the embedded IRs, register-only ones included.
    ASSERT_EQ (p->irPool.size(), 2u);
    EXPECT_EQ (p->irPool.count ("ir-a"), 1u);
    EXPECT_EQ (p->irPool.count ("ir-c"), 1u);

    // Registers: only C is stored; user slots take the entry's file name.
    EXPECT_FALSE (p->history.hasStored (1));
    ASSERT_TRUE (p->history.hasStored (2));
    const auto regC = Sound::fromValueTree (*p->history.registers[2]);
    EXPECT_EQ (regC.slotB.id, "ir-c");
    EXPECT_EQ (regC.slotB.name, "c.wav");
    EXPECT_EQ (p->slotRefs[0].id, "ir-a");
    EXPECT_EQ (p->slotRefs[0].name, "a.wav");
    EXPECT_EQ (p->slotRefs[0].path, "/x/a.wav");
    EXPECT_FLOAT_EQ (p->slotRefs[0].trim, 0.75f);
}

TEST_F (StateDocumentTest, PresetLoadLeavesOneRegisterAndNoHistory)
{
    auto doc = baseDocument (*p);
    // The full document first sets what the preset has to remove: a baseline, the factory mark,
    // register C and a second IR. The lines after it add an undo step and, by leaving register A
    // for D, a stored copy of A.
    ASSERT_EQ (load (*p, StateDocument::writeToml (doc, true)), std::nullopt);
    p->parameters.getParameter ("gain")->setValueNotifyingHost (0.9f);
    p->history.commit();
    p->history.select (3);
    ASSERT_TRUE (p->history.hasStored (0));

    doc.session.reset();
    doc.sound.slotA.path = {};
    doc.irs.pop_back();
    ASSERT_EQ (load (*p, StateDocument::writeToml (doc, false), false), std::nullopt);

    EXPECT_EQ (p->history.active, 0);

    for (int i = 0; i < 4; ++i)
    {
        // This holds for the active register too: its sound is the live one, so it has no stored
        // copy.
        EXPECT_FALSE (p->history.hasStored (i));
        EXPECT_TRUE (p->history.entries[(size_t) i].undo.empty());
        EXPECT_TRUE (p->history.entries[(size_t) i].redo.empty());
    }

    EXPECT_TRUE (p->baselineText.isEmpty());
    EXPECT_FALSE (p->presetIsFactory);
    EXPECT_EQ (p->irPool.size(), 1u);
}

TEST_F (StateDocumentTest, ActiveRegisterInTheDocumentIsNotStored)
{
    auto doc = baseDocument (*p);
    doc.session->active = 2;   // register C is the active one
    ASSERT_EQ (load (*p, StateDocument::writeToml (doc, true)), std::nullopt);

    EXPECT_EQ (p->history.active, 2);
    // baseDocument also fills registers[2]. The live sound stands for the active register, so that
    // copy is not kept.
    EXPECT_FALSE (p->history.hasStored (2));
}

TEST_F (StateDocumentTest, BusyHistoryRefusesTheWholeLoad)
{
    const auto before = stateOf (*p);
    p->history.busy = true;
    const auto error = load (*p, StateDocument::writeToml (baseDocument (*p), true));
    // Cleared before the checks, because a failing ASSERT leaves the test at once, and so that
    // stateOf runs under the same flag as it did for before.
    p->history.busy = false;

    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (stateOf (*p), before);
    EXPECT_TRUE (p->irPool.empty());
    EXPECT_NE (p->presetMeta.name, "Base");
}

TEST (StateDocumentStandalone, TempoIsClampedAndOnlySetInTheStandaloneApplication)
{
    // Both settings live outside the processor and take effect while one is constructed. They are
    // set before standalone is built and put back before host is, so each object gets its own
    // kind.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto standalone = std::make_unique<TarnwellAudioProcessor>();
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto host = std::make_unique<TarnwellAudioProcessor>();
    ASSERT_TRUE (standalone->isStandalone);
    ASSERT_FALSE (host->isStandalone);

    EXPECT_NE (stateOf (*standalone).find ("\ntempo = 120.0\n"), std::string::npos);
    EXPECT_EQ (stateOf (*host).find ("tempo"), std::string::npos);

    // The processor clamps the tempo to between 40 and 240. 1000 is the highest value the reader
    // accepts, so it loads and becomes 240, while 99.5 stays as it is.
    for (auto [written, expected] : { std::pair (20.0, 40.0), std::pair (500.0, 240.0), std::pair (1000.0, 240.0), std::pair (99.5, 99.5) })
    {
        auto doc = baseDocument (*standalone);
        doc.session->tempo = written;
        const auto text = StateDocument::writeToml (doc, true);
        ASSERT_EQ (load (*standalone, text), std::nullopt);
        EXPECT_EQ (standalone->tempo.load(), expected);
        EXPECT_EQ (standalone->tempoInUse.load(), expected);

        ASSERT_EQ (load (*host, text), std::nullopt);
        EXPECT_EQ (host->tempo.load(), 120.0);
    }
}

TEST_F (StateDocumentTest, FingerprintFollowsSoundAndUserIrNamesButNotPaths)
{
    const auto first = p->currentSoundText();
    EXPECT_EQ (p->currentSoundText(), first);
    EXPECT_TRUE (first.containsOnly ("-0123456789"));

    // Sets the reference alone, without audio in irPool; that is enough to change the fingerprint.
    p->slotRefs[0] = { SlotRef::Ready, false, "ir-1", "one.wav", "/a/one.wav", 1.0f };
    const auto withIr = p->currentSoundText();
    EXPECT_NE (withIr, first);

    p->slotRefs[0].path = "/b/one.wav";
    EXPECT_EQ (p->currentSoundText(), withIr);

    p->slotRefs[0].name = "renamed.wav";
    EXPECT_NE (p->currentSoundText(), withIr);

    p->parameters.getParameter ("gain")->setValueNotifyingHost (0.1f);
    EXPECT_NE (p->currentSoundText(), withIr);
}

TEST (StateDocumentRoundTrip, RandomStatesWriteTheSameTextAfterALoad)
{
    // The fixed seed makes the rounds repeatable, and the trace below names the one that failed.
    std::mt19937 rng (20240607);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        const bool standalone = round % 2 == 1;
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        TarnwellAudioProcessor source;
        ASSERT_EQ (source.isStandalone, standalone);
        // Gives 40 to 240 in steps of 0.01: a draw of 0.5 becomes 10000, then 100, then 140. The
        // load does not clamp values in that range, and two decimals survive being written.
        source.tempo = 40.0 + std::round (unit (rng) * 20000.0) / 100.0;
        source.recentUserIrs.clear();

        for (int i = 0; i < round; ++i)
            source.recentUserIrs.add ("/irs/recent " + juce::String (i) + ".wav");

        source.saveRecentUserIrs();

        auto randomise = [&]
        {
            for (auto* parameter : source.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    ranged->setValueNotifyingHost (unit (rng));

            // The four switches are written in [sound] and not among its parameters, so they need
            // calls of their own.
            source.setAmpOn (unit (rng) > 0.5f);
            source.setFxOn (unit (rng) > 0.5f);
            source.setTwoIrs (unit (rng) > 0.5f);
            source.setHeadTrim (unit (rng) > 0.5f);
        };

        for (int slot = 0; slot < 2; ++slot)
        {
            const juce::String id = "ir-" + juce::String::toHexString ((juce::int64) rng());
            // Slot 0 gets a mono file and slot 1 a stereo one, each 200 to 2199 samples long. It
            // has to be real audio for the slots to be ready after the load.
            source.irPool[id] = wavFile ((int) rng(), 1 + slot, 200 + (int) (rng() % 2000));
            source.slotRefs[(size_t) slot] = { SlotRef::Ready, false, id, "File " + id + ".wav",
                                               "/irs/" + id + ".wav", std::round (unit (rng) * 100.0f) / 100.0f };
        }

        randomise();
        source.history.commit();

        // Each pass changes and commits the current register and then selects the next, so
        // registers A to C end up stored and D is active.
        for (int r = 1; r < 4; ++r)
        {
            randomise();
            source.history.commit();
            source.history.select (r);
        }

        randomise();
        source.history.commit();
        source.baselineText = juce::String ((juce::int64) rng());
        source.presetIsFactory = unit (rng) > 0.5f;
        // The quotes and the newline need escaping in the text, and the last character takes two
        // bytes in UTF-8.
        source.presetMeta.name = "Preset \"" + juce::String (round) + "\"\n" + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));

        const auto first = stateOf (source);
        ASSERT_FALSE (first.empty());
        EXPECT_EQ (first.find ("\ntempo = ") != std::string::npos, standalone);
        EXPECT_EQ (first.find ("recent = []") != std::string::npos, round == 0);

        // Built while the wrapper type still matches that of source. With the other kind, one text
        // would have a tempo line and the other would not.
        TarnwellAudioProcessor fresh;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (load (fresh, first), std::nullopt);
        EXPECT_EQ (stateOf (fresh), first);
        EXPECT_EQ (fresh.slotRefs[0].status, SlotRef::Ready);
        EXPECT_EQ (fresh.slotRefs[1].status, SlotRef::Ready);
    }
}

TEST_F (StateDocumentTest, EmbeddedBytesThatAreNotAudioLoadAsAMissingIr)
{
    auto doc = baseDocument (*p);
    doc.sound.slotA.path = "/nowhere/a.wav";
    ASSERT_EQ (load (*p, StateDocument::writeToml (doc, true)), std::nullopt);

    // The bytes from fakeWav cannot be read as a WAV file, so the slot is missing. It keeps its
    // id, and the bytes stay in the pool for the next save.
    EXPECT_EQ (p->slotRefs[0].status, SlotRef::Missing);
    EXPECT_EQ (p->slotRefs[0].id, "ir-a");
    EXPECT_EQ (p->irPool.count ("ir-a"), 1u);

    // The reference and its bytes survive the next save.
    EXPECT_NE (stateOf (*p).find ("[sound.slotA]\nuser = \"ir-a\"\ntrim = 0.75\npath = \"/nowhere/a.wav\"\n"), std::string::npos);
}

TEST_F (StateDocumentTest, ReaderFillsTheRecordsWithEveryParameterInOrder)
{
    auto doc = baseDocument (*p);
    doc.irs[1].wav.reset();   // an entry without audio is accepted
    auto text = StateDocument::writeToml (doc, true);
    text = replaced (text, "trim = 0.75", "trim = 1");                                  // an integer where a decimal is due
    text = replaced (text, "recent = []\n", "recent = [\"/r/1.wav\", \"/r/2.wav\"]\ntempo = 1000\n");

    const auto parsed = toml::parse (text, StateDocument::kMaxFullBytes, StateDocument::kMaxStringBytes);
    ASSERT_TRUE (parsed);
    std::vector<toml::Diagnostic> diagnostics;
    StateDocument::ReadContext context;
    context.full = true;
    context.diagnostics = &diagnostics;
    // The ids have to be known before reading, because [sound] comes ahead of the [[ir]] entries
    // and a slot's user id is checked against them.
    context.knownIrIds = { "ir-a", "ir-c" };
    StateDocument read;
    toml::TableReader root (parsed.root, diagnostics, {});
    StateDocument::readToml (context, root, read);
    root.finish();
    // The message is evaluated only on failure, so front is not called on an empty vector.
    ASSERT_TRUE (diagnostics.empty()) << diagnostics.front().path;

    const auto& params = read.sound.params;
    // Neither version is among the keys written in [sound]; the reader adds them to the tree.
    EXPECT_EQ ((int) params["stateVersion"], 1);
    EXPECT_EQ ((int) params["powerAmpVersion"], 2);
    ASSERT_EQ (params.getNumChildren(), tarnwell::kParamCount);

    for (int i = 0; i < tarnwell::kParamCount; ++i)
        EXPECT_EQ (params.getChild (i)["id"].toString(), tarnwell::kParamSpecs[i].id);

    EXPECT_EQ (read.sound.slotA.trim, 1.0f);
    EXPECT_TRUE (read.sound.slotA.name.isEmpty());   // names come from the IR entries when the load applies
    ASSERT_TRUE (read.session.has_value());
    // The record keeps the tempo as written; the clamp to 240 comes when a processor applies it.
    EXPECT_EQ (read.session->tempo, 1000.0);
    EXPECT_EQ (read.session->recent, juce::StringArray ({ "/r/1.wav", "/r/2.wav" }));
    EXPECT_TRUE (read.session->registers[2].has_value());
    ASSERT_EQ (read.irs.size(), 2u);
    EXPECT_EQ (read.irs[1].wav.getSize(), 0u);
    EXPECT_EQ (context.irFileNames["ir-c"], "c.wav");
    // ir-c is named by register C alone, so slots in registers count as references too.
    EXPECT_EQ (context.referencedIrIds, (std::set<juce::String> { "ir-a", "ir-c" }));
}
