/*
 * Drives a TarnwellAudioProcessor through its ways of taking in an impulse response and checks
 * what each leaves behind: slot reference, ready flag, IR pool, engine source and change counters,
 * plus the sound itself in two tests. Helpers build WAV bytes in memory, write them to a temporary
 * folder and wrap the path in a SlotRef, which loadSlotIr reads and then updates with the outcome.
 * Slot index 0 is the engine's slotA and index 1 its slotB; loadSlotIrFromMemory chooses with a
 * bool that is true for slotA. The listening tests call timerCallback by hand to commit waiting
 * IRs between audio blocks.
 */
#include <gtest/gtest.h>

#include "convolution/FactoryIrs.h"
#include "convolution/IrLoading.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/AudioFileBytes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// The folder is shared by the tests and not emptied here, so writeFile removes an older entry of
// the same name itself.
juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("halvorne-ir-loading");
    folder.createDirectory();
    return folder;
}

// The samples are stored as 32-bit floats and read back bit for bit, which lets tests compare
// loaded samples with EXPECT_EQ-like exactness. A buffer without samples would give an empty
// block.
juce::MemoryBlock floatWav (const juce::AudioBuffer<float>& samples, double rate)
{
    juce::MemoryBlock bytes;
    encodeIrAsWav (rate, samples, bytes);
    return bytes;
}

// A WAV file written byte by byte, so that its header can say whatever a test needs.
juce::MemoryBlock rawWav (int formatTag, int channels, std::uint32_t rate, int bits,
                          std::uint32_t claimedDataBytes, const void* data, size_t dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size follows the bytes really written: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. Only the data chunk below carries the claimed size, so the two
    // can disagree on purpose. The whole header is 44 bytes, an offset the tests rely on.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    // Unsigned arithmetic lets the byte rate wrap instead of overflowing: 4,000,000,000 Hz in
    // 16-bit mono gives 8,000,000,000, stored as 3,705,032,704.
    out.writeInt ((int) (rate * (std::uint32_t) (channels * bits / 8)));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    if (dataBytes > 0)
        out.write (data, dataBytes);
    return out.getMemoryBlock();
}

// Each sample of each channel has the same value, by default 8000 of 32768 or about 0.24 of full
// scale. Zero frames give a bare 44-byte header.
juce::MemoryBlock pcm16 (int channels, std::uint32_t rate, int frames, std::int16_t value = 8000)
{
    std::vector<std::int16_t> data ((size_t) (channels * frames), value);
    const auto bytes = data.size() * sizeof (std::int16_t);
    return rawWav (1, channels, rate, 16, (std::uint32_t) bytes, data.data(), bytes);
}

// Format tag 3 means IEEE float, so NaN, infinity and huge values reach the file unchanged.
juce::MemoryBlock float32 (std::vector<float> samples)
{
    const auto bytes = samples.size() * sizeof (float);
    return rawWav (3, 1, 48000, 32, (std::uint32_t) bytes, samples.data(), bytes);
}

juce::File writeFile (const juce::String& name, const juce::MemoryBlock& bytes)
{
    auto file = scratchFolder().getChildFile (name);
    // Also clears away a directory of that name, which would otherwise block the write.
    file.deleteRecursively();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// The default id matches no entry that these tests put in the pool, so a load has to turn to the
// path. Pass a pooled id to test the pool first.
SlotRef userRef (const juce::File& file, const juce::String& id = "ir-absent")
{
    SlotRef ref;
    ref.status = SlotRef::Ready;
    ref.bundled = false;
    ref.id = id;
    ref.name = file.getFileName();
    ref.path = file.getFullPathName();
    return ref;
}

SlotRef factoryRef (const juce::String& file)
{
    SlotRef ref;
    ref.status = SlotRef::Ready;
    ref.bundled = true;
    ref.id = ref.name = file;
    return ref;
}

// The same seed gives the same noise, and a sign of -1 its exact negative, so two calls can
// produce perfectly correlated or perfectly opposed IRs. The envelope falls to 1/e every 300
// samples.
juce::AudioBuffer<float> decayingNoise (int length, unsigned seed, float sign = 1.0f)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> normal;
    juce::AudioBuffer<float> ir (1, length);
    for (int i = 0; i < length; ++i)
        ir.setSample (0, i, sign * normal (random) * std::exp (-(float) i / 300.0f) * 0.3f);
    return ir;
}

void setParameter (TarnwellAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    // A fatal assertion in a helper returns from the helper alone: the test is marked as failed
    // but its caller carries on.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

bool phaseB (TarnwellAudioProcessor& p)
{
    return p.parameters.getRawParameterValue ("phaseB")->load() > 0.5f;
}
} // namespace

// Each round feeds one bad file through three routes. The good IR that the second route puts in
// slot 2 stays there until the next round, whose path load must then clear it, so the order of the
// routes is part of the test.
TEST (IrLoadingProcessor, BadIrFilesNeverLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto good = pcm16 (1, 48000, 1000);
    const auto flac = testfiles::flac (testfiles::tone (1, 3000), 48000.0);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The cuts are measured from the 44-byte header: 30 bytes end inside the format chunk, and 44
    // + 200 keep 100 of the 1000 frames. The value 2.5e38 is finite, so a check for NaN and
    // infinity alone would let it pass; +60 dBFS is an amplitude of 1000. The AIFF holds one
    // complete frame, 1441 x 4 = 5764 bytes, so only its channel count is unusual.
    const Case cases[] = {
        { "not audio", juce::MemoryBlock ("just some text, not a sound at all", 34) },
        { "header cut short", juce::MemoryBlock (good.getData(), 30) },
        { "data cut short", juce::MemoryBlock (good.getData(), 44 + 200) },
        { "header claims a huge length", rawWav (1, 1, 48000, 16, 0x7ffffff0u, good.begin() + 44, 2000) },
        { "zero samples", pcm16 (1, 48000, 0) },
        { "zero channels", rawWav (1, 0, 48000, 16, 2000, good.begin() + 44, 2000) },
        { "NaN sample", float32 ({ 0.5f, nan, 0.25f, 0.0f }) },
        { "infinite sample", float32 ({ 0.5f, 0.25f, -inf, 0.0f }) },
        { "sample beyond +60 dBFS", float32 ({ 0.5f, 0.25f, 2.5e38f, 0.0f }) },
        { "rate 0 Hz", pcm16 (1, 0, 1000) },
        { "rate 4 GHz", pcm16 (1, 4000000000u, 1000) },
        { "AIFF of 1441 channels", testfiles::aiff ({ .channels = 1441, .bits = 32, .claimedFrames = 1, .dataBytes = 5764 }) },
        { "extensible WAV of 200 channels", testfiles::wav ({ .formatTag = 0xfffe, .channels = 200, .channelMask = 3, .dataBytes = 400 }) },
        { "FLAC cut short", testfiles::firstBytes (flac, flac.getSize() / 2) },
        { "FLAC claiming 2^28 samples", testfiles::withFlacTotal (flac, 1u << 28) },
    };

    TarnwellAudioProcessor p;
    const auto goodFile = writeFile ("good.wav", good);
    for (const auto& c : cases)
    {
        // Through a stored path: the slot becomes Missing and keeps its name and path.
        const auto file = writeFile ("bad.wav", c.bytes);
        auto ref = userRef (file);
        // Taken before the load, to show that bytes which fail to decode don't enter the pool.
        const auto poolSize = p.irPool.size();
        p.loadSlotIr (1, ref);
        EXPECT_EQ (ref.status, SlotRef::Missing) << c.what;
        EXPECT_EQ (p.slotRefs[1].status, SlotRef::Missing) << c.what;
        EXPECT_EQ (p.slotRefs[1].path, file.getFullPathName()) << c.what;
        EXPECT_FALSE (p.slotReady[1].load()) << c.what;
        EXPECT_EQ (p.irPool.size(), poolSize) << c.what;
        EXPECT_EQ (p.engine.slotB.sourceIr.getNumSamples(), 0) << c.what;

        // As bytes: the slot stays as it was.
        auto loaded = userRef (goodFile);
        p.loadSlotIr (1, loaded);
        ASSERT_EQ (loaded.status, SlotRef::Ready);
        // Read after the good load, so that the comparison below covers the failing load alone.
        const auto count = p.soundChangeCount.load();
        p.loadSlotIrFromMemory (c.bytes.getData(), c.bytes.getSize(), false, "bad.wav");
        EXPECT_EQ (p.slotRefs[1].id, loaded.id) << c.what;
        EXPECT_TRUE (p.slotReady[1].load()) << c.what;
        EXPECT_EQ (p.engine.slotB.sourceIr.getNumSamples(), 1000) << c.what;
        EXPECT_EQ (p.soundChangeCount.load(), count) << c.what;

        // From the IR pool, as a saved state brings it.
        p.irPool["ir-hostile"] = c.bytes;
        // The path leads nowhere, so the pool entry is the only possible source and its failure
        // can't be hidden by the fallback to a file.
        auto pooled = userRef (juce::File ("/nonexistent/pooled.wav"), "ir-hostile");
        p.loadSlotIr (0, pooled);
        EXPECT_EQ (pooled.status, SlotRef::Missing) << c.what;
        p.irPool.erase ("ir-hostile");
    }

    // A folder where the file should be.
    auto folder = scratchFolder().getChildFile ("folder.wav");
    folder.deleteRecursively();
    folder.createDirectory();
    // The name ends in .wav, so the extension can't be the reason for the refusal.
    auto ref = userRef (folder);
    p.loadSlotIr (0, ref);
    EXPECT_EQ (ref.status, SlotRef::Missing);
    EXPECT_FALSE (p.slotReady[0].load());
}

TEST (IrLoadingProcessor, OddButReadableFilesLoadWithinTheCap)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int channels, frames;
        double rate;
    };
    // Two limits apply and the tighter one wins. Mono for 20 s is 960,000 frames or 3,840,000
    // bytes, under 4 MiB, so time decides. Stereo for 20 s would need 7,680,000 bytes, so size
    // decides: 524,160 frames x 2 channels x 4 bytes = 4,193,280, just below 4,194,304. At 1 Hz,
    // 20 s is 20 frames.
    const Case cases[] = {
        { "three channels", pcm16 (3, 48000, 500), 3, 500, 48000.0 },
        { "all zeros", pcm16 (1, 48000, 500, 0), 1, 500, 48000.0 },
        { "1 Hz: at most 20 s", pcm16 (1, 1, 500), 1, 20, 1.0 },
        { "30 s mono: 20 s", pcm16 (1, 48000, 48000 * 30), 1, 960000, 48000.0 },
        { "30 s stereo: 4 MiB of samples", pcm16 (2, 48000, 48000 * 30), 2, 524160, 48000.0 },
    };

    TarnwellAudioProcessor p;
    for (const auto& c : cases)
    {
        auto ref = userRef (writeFile ("odd.wav", c.bytes));
        p.loadSlotIr (0, ref);
        ASSERT_EQ (ref.status, SlotRef::Ready) << c.what;
        const auto& source = p.engine.slotA.sourceIr;
        EXPECT_EQ (source.getNumChannels(), c.channels) << c.what;
        EXPECT_EQ (source.getNumSamples(), c.frames) << c.what;
        EXPECT_LE (source.getNumChannels() * source.getNumSamples() * 4, kMaxIrSampleBytes) << c.what;
        EXPECT_EQ (p.engine.slotA.sourceRate, c.rate) << c.what;
        // The source keeps all three channels of the first case, while the IR handed on for
        // convolution has at most two.
        EXPECT_LE (p.engine.slotA.pendingIr.numChannels, 2) << c.what;
        // The load has replaced the placeholder id in the reference with the one the bytes are
        // pooled under.
        EXPECT_TRUE (p.irPool.count (ref.id) == 1) << c.what;
    }
}

TEST (IrLoadingProcessor, HeadTrimOffsetStartsShortlyBeforeTheOnset)
{
    // At 48 kHz the onset moves 9 samples earlier and head trim needs more than 24 samples.
    struct Case { int onset; int offset; };
    TarnwellAudioProcessor p;
    // Onset 40 moves to 31, which is more than 24 and is kept. Onset 33 moves to 24, which is not
    // more than 24, so the offset stays 0. An onset of -1 leaves the IR silent.
    for (const auto c : { Case { 40, 31 }, Case { 33, 0 }, Case { -1, 0 } })
    {
        juce::AudioBuffer<float> ir (2, 400);
        ir.clear();
        if (c.onset >= 0)
        {
            // If this sample counted as the onset, the first case would give 30 instead of 31.
            ir.setSample (1, c.onset - 1, 0.0009f); // -61 dB: below the threshold
            // At -54 dB below the peak this is the true onset, and it lies in the second channel
            // while the first starts five samples later. Searching the first channel alone would
            // give 45 - 9 = 36.
            ir.setSample (1, c.onset, 0.002f);
            ir.setSample (0, c.onset + 5, 1.0f);
        }
        const auto bytes = floatWav (ir, 48000.0);
        p.loadSlotIrFromMemory (bytes.getData(), bytes.getSize(), true, "trim.wav");
        EXPECT_EQ (p.engine.slotA.headTrimOffset, c.offset) << c.onset;
        EXPECT_TRUE (p.slotReady[0].load()) << c.onset; // a silent IR still loads
    }
}

TEST (IrLoadingProcessor, UserIrsGoThroughThePoolUnderTheirContentId)
{
    TarnwellAudioProcessor p;
    // Start from an empty pool, so that the entry counts below are exact.
    p.irPool.clear();
    const auto file = writeFile ("user.wav", floatWav (decayingNoise (2000, 3), 44100.0));

    auto first = userRef (file);
    p.loadSlotIr (0, first);
    ASSERT_EQ (first.status, SlotRef::Ready);
    EXPECT_TRUE (first.id.startsWith ("ir-"));
    EXPECT_EQ (p.irPool.size(), 1u);
    // The id has to be the hash of the bytes the pool holds, not of anything else about the file,
    // such as its name or path.
    EXPECT_EQ (first.id, makeUserIrId (p.irPool[first.id].getData(), p.irPool[first.id].getSize()));
    EXPECT_EQ (p.slotRefs[0].id, first.id);
    EXPECT_EQ (p.slotRefs[0].path, file.getFullPathName());

    // The same content in the other slot maps to the same id, so both slots share one pool entry.
    auto second = userRef (file);
    p.loadSlotIr (1, second);
    EXPECT_EQ (second.id, first.id);
    EXPECT_EQ (p.irPool.size(), 1u);

    // From the pool alone, with the file gone.
    file.deleteFile();
    auto pooled = userRef (file, first.id);
    p.loadSlotIr (1, pooled);
    EXPECT_EQ (pooled.status, SlotRef::Ready);
    EXPECT_EQ (pooled.id, first.id);

    // A damaged pool entry falls back to the path; the new id joins the pool, the old stays.
    const auto other = writeFile ("other.wav", floatWav (decayingNoise (1500, 4), 48000.0));
    p.irPool["ir-damaged"] = juce::MemoryBlock ("garbage", 7);
    auto damaged = userRef (other, "ir-damaged");
    p.loadSlotIr (1, damaged);
    EXPECT_EQ (damaged.status, SlotRef::Ready);
    EXPECT_NE (damaged.id, "ir-damaged");
    EXPECT_EQ (p.irPool.count ("ir-damaged"), 1u);
    EXPECT_EQ (p.irPool.count (damaged.id), 1u);

    // Neither pool nor file: Missing, named as before; the slot is no longer run.
    auto gone = userRef (file, "ir-gone");
    // The file was deleted above and the id is not pooled, so both sources fail. The slot still
    // held a good IR from the step before, which makes the cleared ready flag meaningful.
    p.loadSlotIr (1, gone);
    EXPECT_EQ (gone.status, SlotRef::Missing);
    EXPECT_EQ (p.slotRefs[1].name, "user.wav");
    EXPECT_EQ (p.slotRefs[1].id, "ir-gone");
    EXPECT_FALSE (p.slotReady[1].load());

    // A relative path or a non-IR file is never opened.
    for (const juce::String path : { juce::String ("other.wav"), writeFile ("secret.txt", floatWav (decayingNoise (100, 5), 48000.0)).getFullPathName() })
    {
        // Both paths name files that exist in the scratch folder and hold valid audio. The refusal
        // therefore rests on the form of the path or on the extension, not on the content.
        SlotRef ref = userRef (other, "ir-none");
        ref.path = path;
        p.loadSlotIr (1, ref);
        EXPECT_EQ (ref.status, SlotRef::Missing) << path;
    }
}

TEST (IrLoadingProcessor, FactoryAndEmptyReferences)
{
    TarnwellAudioProcessor p;

    auto factory = factoryRef (kDefaultIrFile);
    p.loadSlotIr (0, factory);
    EXPECT_EQ (factory.status, SlotRef::Ready);
    EXPECT_TRUE (p.slotReady[0].load());

    // Factory files are looked up by exact case.
    auto wrongCase = factoryRef (juce::String (kDefaultIrFile).toUpperCase());
    p.loadSlotIr (1, wrongCase);
    EXPECT_EQ (wrongCase.status, SlotRef::Missing);

    // The Empty status outranks the other fields: the id, bundled flag and trim filled in here
    // must be dropped and trim set back to 1. Slot 1 was loaded above, so its ready flag and
    // source have something to lose.
    SlotRef empty = factoryRef (kDefaultIrFile);
    empty.status = SlotRef::Empty;
    empty.trim = 0.3f;
    p.loadSlotIr (0, empty);
    EXPECT_EQ (p.slotRefs[0].status, SlotRef::Empty);
    EXPECT_TRUE (p.slotRefs[0].id.isEmpty());
    EXPECT_FALSE (p.slotRefs[0].bundled);
    EXPECT_EQ (p.slotRefs[0].trim, 1.0f);
    EXPECT_FALSE (p.slotReady[0].load());
    EXPECT_EQ (p.engine.slotA.sourceIr.getNumSamples(), 0);
}

TEST (IrLoadingProcessor, FactoryBytesAndClearingSlotTwo)
{
    TarnwellAudioProcessor p;
    const auto ir = findFactoryIr ("LT01_Bass810_Cap.wav");
    ASSERT_NE (ir.data, nullptr);

    const auto count = p.soundChangeCount.load();
    // Factory bytes handed over from memory become a bundled reference named after the file, with
    // no path and no id of the "ir-" kind.
    p.loadSlotIrFromMemory (ir.data, (size_t) ir.size, false, ir.file);
    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Ready);
    EXPECT_TRUE (p.slotRefs[1].bundled);
    EXPECT_EQ (p.slotRefs[1].id, ir.file);
    EXPECT_EQ (p.slotRefs[1].name, ir.file);
    EXPECT_TRUE (p.slotRefs[1].path.isEmpty());
    EXPECT_TRUE (p.slotReady[1].load());
    EXPECT_EQ (p.soundChangeCount.load(), count + 1);

    p.clearSlotB();
    EXPECT_EQ (p.slotRefs[1].status, SlotRef::Empty);
    EXPECT_FALSE (p.slotReady[1].load());
    EXPECT_EQ (p.engine.slotB.sourceIr.getNumSamples(), 0);
    // The -1 marker makes the next cut count as new. With the old length and start left in place,
    // applySlotIR would take an identical cut as already done and hand nothing over.
    EXPECT_EQ (p.engine.slotB.lastAppliedLength, -1);
    EXPECT_EQ (p.soundChangeCount.load(), count + 2);
}

TEST (IrLoadingProcessor, TailLengthFollowsTheAppliedIr)
{
    TarnwellAudioProcessor p;
    SlotRef none;
    // Slot 2 gets a default reference first, so that the tail measured below comes from slot 1.
    p.loadSlotIr (1, none);

    // 9,600 samples at 48 kHz, starting right away (no head trim).
    auto ref = factoryRef (kDefaultIrFile);
    p.loadSlotIr (0, ref);
    EXPECT_NEAR (p.irTailSeconds.load(), 9600.0 / 48000.0, 1e-9);

    // The stored trim counts only with the switch on, and the load applies it, so the parameter is
    // set before loading again. Half of 9,600 samples is 4,800, or 0.1 s.
    setParameter (p, "trimOnA", 1.0f);
    ref.trim = 0.5f;
    p.loadSlotIr (0, ref);
    EXPECT_NEAR (p.irTailSeconds.load(), 4800.0 / 48000.0, 1e-9);
}

TEST (IrLoadingProcessor, RecentListKeepsFiftyNewestFirst)
{
    TarnwellAudioProcessor p;
    p.recentUserIrs = { "/a.wav", "/b.wav", "/c.wav", "/d.wav" };

    const auto count = p.irListChangeCount.load();
    // A path already in the list moves to the front instead of appearing twice, and the others
    // keep their order.
    p.addRecentIr ("/c.wav");
    EXPECT_EQ (p.recentUserIrs, juce::StringArray ({ "/c.wav", "/a.wav", "/b.wav", "/d.wav" }));
    EXPECT_EQ (p.irListChangeCount.load(), count + 1);
    EXPECT_EQ (p.preferences->getUserSettings()->getValue ("userIRs"), "/c.wav\n/a.wav\n/b.wav\n/d.wav");

    p.addRecentIr ("");
    EXPECT_EQ (p.recentUserIrs.size(), 4);

    p.addRecentIr ("/C.wav"); // another file on a case-sensitive system
    EXPECT_EQ (p.recentUserIrs.size(), 5);

    // The last added comes first, so ir59 is at index 0 and ir10 at index 49; ir0 to ir9 and the
    // earlier paths fall off the end.
    for (int i = 0; i < 60; ++i)
        p.addRecentIr ("/ir" + juce::String (i) + ".wav");
    EXPECT_EQ (p.recentUserIrs.size(), 50);
    EXPECT_EQ (p.recentUserIrs[0], "/ir59.wav");
    EXPECT_EQ (p.recentUserIrs[49], "/ir10.wav");

    p.recentUserIrs = { "/q.wav", "/r.wav" };
    // The merged paths go first in their given order, blank ones are skipped, and old entries that
    // occur among them are dropped. A path repeated within the given list stays repeated, as
    // "/p.wav" does here.
    p.mergeRecentUserIrs ({ "/p.wav", "  ", "/q.wav", "", "/p.wav" });
    EXPECT_EQ (p.recentUserIrs, juce::StringArray ({ "/p.wav", "/q.wav", "/p.wav", "/r.wav" }));
    EXPECT_EQ (p.preferences->getUserSettings()->getValue ("userIRs"), "/p.wav\n/q.wav\n/p.wav\n/r.wav");

    juce::StringArray many;
    for (int i = 0; i < 60; ++i)
        many.add ("/m" + juce::String (i) + ".wav");
    // The incoming paths fill all fifty places in order, so m49 is last and no older entry
    // survives.
    p.mergeRecentUserIrs (many);
    EXPECT_EQ (p.recentUserIrs.size(), 50);
    EXPECT_EQ (p.recentUserIrs[49], "/m49.wav");
}

// Many paths at once leave the list as adding them one by one would, written once.
TEST (IrLoadingProcessor, RecentPathsAddedAtOnceEndAsAddedOneByOne)
{
    juce::StringArray folder;
    for (int i = 0; i < 70; ++i)
        folder.add ("/f" + juce::String (i) + ".wav");
    // The cases cover paths already listed, repeats and blanks among the new ones, a batch larger
    // than the list can hold, a starting list already longer than fifty, and an empty batch. With
    // 70 paths added to one, f69 comes first and f20 last.
    const struct
    {
        juce::StringArray before, paths;
    } cases[] = {
        { { "/a.wav", "/b.wav", "/c.wav" }, { "/c.wav", "/d.wav", "/a.wav" } },
        { { "/p.wav", "/q.wav", "/p.wav", "/r.wav" }, { "/x.wav", "", "/x.wav", "/q.wav" } },
        { { "/a.wav" }, folder },
        { folder, { "/f3.wav", "/new.wav" } },
        { { "/a.wav" }, {} },
    };
    TarnwellAudioProcessor oneByOne, atOnce;
    for (const auto& c : cases)
    {
        // Assigning the list directly skips its length limit, which is how the 70-entry start is
        // set up.
        oneByOne.recentUserIrs = atOnce.recentUserIrs = c.before;
        for (const auto& path : c.paths)
            oneByOne.addRecentIr (path);
        const auto count = atOnce.irListChangeCount.load();
        atOnce.addRecentIrs (c.paths);
        EXPECT_EQ (atOnce.recentUserIrs, oneByOne.recentUserIrs) << c.paths.joinIntoString (" ");
        // The whole batch counts as one change, and an empty batch as none.
        EXPECT_EQ (atOnce.irListChangeCount.load(), count + (c.paths.isEmpty() ? 0 : 1));
    }
    atOnce.addRecentIrs (folder);
    EXPECT_EQ (atOnce.preferences->getUserSettings()->getValue ("userIRs"), atOnce.recentUserIrs.joinIntoString ("\n"));
}

// Loading slot 2 from memory sets its phase switch so that the two slots add up rather than
// cancel. IRs that match get equal switches, opposed ones get different switches, and without a
// clear correlation the switch is left alone.
TEST (IrLoadingProcessor, SlotTwoPolarityFollowsItsCorrelationWithSlotOne)
{
    const auto a = decayingNoise (4000, 11);
    const auto same = floatWav (a, 48000.0);
    const auto inverted = floatWav (decayingNoise (4000, 11, -1.0f), 48000.0);
    const auto unrelated = floatWav (decayingNoise (4000, 12), 48000.0);

    struct Case { const char* what; bool phaseA; bool phaseBBefore; const juce::MemoryBlock* b; bool phaseBAfter; };
    // In the four correlated cases phaseB starts at the opposite of the expected result, so a load
    // that never touched it would fail.
    const Case cases[] = {
        { "same, A normal", false, true, &same, false },
        { "same, A inverted", true, false, &same, true },
        { "inverted, A normal", false, false, &inverted, true },
        { "inverted, A inverted", true, true, &inverted, false },
        { "unrelated: left alone", false, true, &unrelated, true },
    };

    TarnwellAudioProcessor p;
    for (const auto& c : cases)
    {
        SlotRef none;
        // Slot 2 is emptied before slot 1 is loaded, so the IR of the previous round can't take
        // part in a comparison. The switches are set after that load and just before the one under
        // test.
        p.loadSlotIr (1, none);
        p.loadSlotIrFromMemory (same.getData(), same.getSize(), true, "a.wav");
        setParameter (p, "phaseA", c.phaseA ? 1.0f : 0.0f);
        setParameter (p, "phaseB", c.phaseBBefore ? 1.0f : 0.0f);

        p.loadSlotIrFromMemory (c.b->getData(), c.b->getSize(), false, "b.wav");
        EXPECT_EQ (phaseB (p), c.phaseBAfter) << c.what;
        EXPECT_EQ (p.parameters.getRawParameterValue ("phaseA")->load() > 0.5f, c.phaseA) << c.what;
    }

    // A load through a stored reference keeps the stored setting.
    setParameter (p, "phaseB", 0.0f);
    auto ref = userRef (writeFile ("inverted.wav", inverted));
    p.loadSlotIr (1, ref);
    EXPECT_FALSE (phaseB (p));
}

TEST (IrLoadingProcessor, LoadedIrIsHeardWithItsLeadingSilenceTrimmed)
{
    TarnwellAudioProcessor p;
    p.setHeadTrim (true);
    setParameter (p, "hpfOnA", 0.0f); // the default sound's high-pass would blur the lag
    p.prepareToPlay (48000.0, 256);

    // An impulse 100 samples in: head trim keeps 9 samples (0.2 ms) of the lead-in.
    juce::AudioBuffer<float> ir (1, 2000);
    ir.clear();
    ir.setSample (0, 100, 1.0f);
    const auto bytes = floatWav (ir, 48000.0);
    p.loadSlotIrFromMemory (bytes.getData(), bytes.getSize(), true, "delay.wav");
    ASSERT_TRUE (p.slotReady[0].load());
    // The onset at 100 minus 9 samples gives a cut that starts at 91.
    EXPECT_EQ (p.engine.slotA.lastAppliedStart, 91);
    p.timerCallback();

    // White noise correlates with itself at a single lag, so the delay shows up as one sharp peak.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> input, output;
    juce::MidiBuffer midi;
    for (int block = 0; block < 80; ++block) // past the soft start and the IR's fade-in
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            const float x = uniform (random);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            // processBlock overwrites the buffer, so the input is saved before the call.
            input.push_back (x);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            output.push_back (buffer.getSample (0, i));
        if (block % 6 == 0)
            p.timerCallback(); // about 30 Hz: commits an IR that waited for the previous switch
    }

    // The output is the input 9 samples later, at some level.
    int bestLag = -1;
    double best = 0.0;
    // The range reaches past 100, so an untrimmed IR would be found at its own lag and reported as
    // such.
    for (int lag = 0; lag < 200; ++lag)
    {
        double c = 0.0, e = 0.0;
        // Starting at 10,000 skips the fade-in and keeps i - lag from going below zero. The 80
        // blocks give 20,480 samples, so about 10,480 are compared.
        for (size_t i = 10000; i < output.size(); ++i)
        {
            c += (double) output[i] * input[i - (size_t) lag];
            e += (double) output[i] * output[i];
        }
        ASSERT_TRUE (std::isfinite (c));
        // The energy is the same for each lag and doesn't affect which one wins. The small
        // constant avoids dividing zero by zero; silent output then leaves bestLag at -1 and the
        // test fails.
        const double r = c / std::sqrt (e + 1e-30);
        if (r > best)
        {
            best = r;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 9);
}

TEST (IrLoadingProcessor, WavMetadataIsNeverParsed)
{
    TarnwellAudioProcessor p;
    const auto ir = decayingNoise (1200, 9);
    const auto plain = floatWav (ir, 48000.0);

    // Each would overflow the stack in the framework's XML parser as the IR is opened.
    const juce::String hostile[] = { testfiles::selfReferencingEntityXml(), testfiles::deeplyNestedXml (30000) };
    for (const auto& xml : hostile)
    {
        const auto bytes = testfiles::wavWith (plain, testfiles::chunk ("iXML", testfiles::text (xml), true));
        // Float WAV is lossless, so an exact match of one sample together with the length shows
        // that the audio survived next to the metadata.
        const auto loaded = [&] (int slot)
        {
            const auto& s = slot == 0 ? p.engine.slotA.sourceIr : p.engine.slotB.sourceIr;
            return s.getNumSamples() == 1200 && s.getSample (0, 7) == ir.getSample (0, 7);
        };

        // Dropped or pasted, from memory.
        p.clearSlot (0);
        // The slot is cleared before each route, so an IR left by an earlier one can't satisfy the
        // check.
        ASSERT_TRUE (p.loadSlotIrFromMemory (bytes.getData(), bytes.getSize(), true, "hostile.wav"));
        EXPECT_TRUE (loaded (0));

        // Chosen as a file.
        p.clearSlot (1);
        ASSERT_TRUE (p.loadUserIrFile (1, writeFile ("hostile.wav", bytes)));
        EXPECT_TRUE (loaded (1));

        // Embedded in a saved sound's IR pool.
        p.clearSlot (0);
        p.irPool["ir-hostile"] = bytes;
        auto ref = userRef (juce::File(), "ir-hostile");
        // Without a path the pool entry is the only source.
        ref.path.clear();
        p.loadSlotIr (0, ref);
        EXPECT_EQ (ref.status, SlotRef::Ready);
        EXPECT_TRUE (loaded (0));
    }
}

// A slot cleared and loaded again sounds exactly as a slot loaded for the first time: the IR
// it held before the clear is not heard while the slot fades back in.
TEST (IrLoadingProcessor, SlotLoadedAgainAfterAClearSoundsAsIfLoadedForTheFirstTime)
{
    const auto oldIr = floatWav (decayingNoise (3000, 7), 48000.0);
    const auto newIr = floatWav (decayingNoise (3000, 8), 48000.0);

    // Only the first processor ever gets the old IR; everything else is done to both alike, so any
    // difference in their output must come from that IR.
    TarnwellAudioProcessor reloaded, fresh;
    TarnwellAudioProcessor* both[] = { &reloaded, &fresh };
    for (auto* p : both)
    {
        p->clearSlot (0);
        p->prepareToPlay (48000.0, 256);
    }

    // Both hear the same: silence while the old IR is loaded and cleared, then noise.
    std::vector<float> heard[2];
    auto play = [&] (int blocks, bool noise)
    {
        for (int k = 0; k < 2; ++k)
        {
            // The generator is made anew for each processor, so both receive identical noise.
            std::mt19937 random (3);
            std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
            juce::MidiBuffer midi;
            for (int block = 0; block < blocks; ++block)
            {
                juce::AudioBuffer<float> buffer (2, 256);
                buffer.clear();
                for (int i = 0; noise && i < 256; ++i)
                    buffer.setSample (0, i, uniform (random));
                buffer.copyFrom (1, 0, buffer, 0, 0, 256);
                both[k]->processBlock (buffer, midi);
                if (noise)
                    heard[k].insert (heard[k].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
                // The first block of each run already triggers the timer, so a waiting IR is
                // picked up at once.
                if (block % 6 == 0)
                    both[k]->timerCallback();
            }
        }
    };

    ASSERT_TRUE (reloaded.loadSlotIrFromMemory (oldIr.getData(), oldIr.getSize(), true, "old.wav"));
    // Forty blocks are 10,240 samples, about 213 ms: time for the old IR to take effect here and,
    // after the clear, for the slot to go quiet.
    play (40, false);
    for (auto* p : both)
        p->clearSlot (0);
    play (40, false);
    for (auto* p : both)
        ASSERT_TRUE (p->loadSlotIrFromMemory (newIr.getData(), newIr.getSize(), true, "new.wav"));
    play (20, true); // the fade-in and beyond

    float largest = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < heard[0].size(); ++i)
    {
        largest = std::max (largest, std::abs (heard[1][i]));
        difference = std::max (difference, std::abs (heard[0][i] - heard[1][i]));
    }
    // Two silent outputs would also agree, so the reference has to be audible before the
    // difference means anything.
    ASSERT_GT (largest, 0.01f);
    EXPECT_LE (difference, 1e-6f * largest);
}
