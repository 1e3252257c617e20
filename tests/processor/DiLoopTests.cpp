#include <gtest/gtest.h>

#include "convolution/IrLoading.h"
#include "processor/DiLoop.h"
#include "processor/TarnwellAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace
{
struct ScratchFolder
{
    juce::File root = juce::File::createTempFile ("loops");

    ScratchFolder() { root.createDirectory(); }
    ~ScratchFolder() { root.deleteRecursively(); }

    juce::File touch (const juce::String& relativePath) const
    {
        auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
        return f;
    }
};

// Writes a WAV file whose channel c holds value(c, i) at sample i.
juce::File writeWav (const juce::File& file, int channels, int length, double rate,
                     const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, value (c, i));

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
    return file;
}

std::unique_ptr<TarnwellAudioProcessor> makeStandalone()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<TarnwellAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    p->stopTimer();
    return p;
}
} // namespace

TEST (DiLoop, DiscoveryListsAudioFilesInNaturalOrderPerFolder)
{
    ScratchFolder first, second;
    first.touch ("Loop 2.wav");
    first.touch ("Loop 10.wav");
    first.touch ("loop 1.wav");
    first.touch ("Riff.FLAC");
    first.touch ("notes.txt");
    first.touch ("old/Deep.wav");   // sub-folders are not searched
    second.touch ("a.aif");
    second.touch ("b.aiff");
    const juce::File folders[] = { first.root, first.root.getChildFile ("missing"), second.root };

    const auto found = tarnwell::findLoopFiles (folders, 3);
    juce::StringArray names;
    for (const auto& f : found)
        names.add (f.getFileName());

    EXPECT_EQ (names, juce::StringArray ({ "loop 1.wav", "Loop 2.wav", "Loop 10.wav", "Riff.FLAC", "a.aif", "b.aiff" }));
    EXPECT_TRUE (tarnwell::findLoopFiles (nullptr, 3).isEmpty());
    EXPECT_TRUE (tarnwell::findLoopFiles (folders + 1, 1).isEmpty());
}

TEST (DiLoop, PlaybackInterpolatesAtTheRateRatioAndWraps)
{
    // A mono ramp at 44.1 kHz on a 48 kHz device: 0.91875 loop samples per output sample.
    juce::AudioBuffer<float> loop (1, 1000);
    for (int i = 0; i < 1000; ++i)
        loop.setSample (0, i, (float) i);

    juce::AudioBuffer<float> out (2, 64);
    const double end = tarnwell::playLoop (loop, 0.0, 44100.0 / 48000.0, out.getArrayOfWritePointers(), 2, 64);
    EXPECT_NEAR (end, 64 * 0.91875, 1e-9);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), i * 0.91875f, 1e-3f);
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)); // a mono loop feeds every input
    }

    // Past the end the read wraps to the loop's start, interpolating across the seam.
    const double wrapped = tarnwell::playLoop (loop, 999.5, 1.0, out.getArrayOfWritePointers(), 2, 2);
    EXPECT_NEAR (out.getSample (0, 0), 499.5f, 1e-4f);
    EXPECT_NEAR (out.getSample (0, 1), 0.5f, 1e-4f);
    EXPECT_NEAR (wrapped, 1.5, 1e-9);

    // A huge step wraps with one modulo per sample and stays inside the loop.
    const double far = tarnwell::playLoop (loop, 0.0, 1.0e9 + 0.25, out.getArrayOfWritePointers(), 2, 64);
    EXPECT_GE (far, 0.0);
    EXPECT_LT (far, 1000.0);

    // Stereo loops feed left and right; a third input takes the last loop channel.
    juce::AudioBuffer<float> stereo (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        stereo.setSample (0, i, 1.0f);
        stereo.setSample (1, i, -1.0f);
    }
    juce::AudioBuffer<float> three (3, 2);
    tarnwell::playLoop (stereo, 0.0, 1.0, three.getArrayOfWritePointers(), 3, 2);
    EXPECT_EQ (three.getSample (0, 1), 1.0f);
    EXPECT_EQ (three.getSample (1, 1), -1.0f);
    EXPECT_EQ (three.getSample (2, 1), -1.0f);

    // A loop of one sample plays nothing.
    juce::AudioBuffer<float> tiny (1, 1);
    EXPECT_EQ (tarnwell::playLoop (tiny, 0.0, 1.0, out.getArrayOfWritePointers(), 2, 8), 0.0);
}

TEST (DiLoop, LoadingKeepsThePreviousLoopOnBadFiles)
{
    ScratchFolder folder;
    auto p = makeStandalone();

    const auto good = writeWav (folder.root.getChildFile ("good.wav"), 1, 4410, 44100.0,
                                [] (int, int i) { return (float) (i % 100) / 100.0f; });
    p->loadLoopFile (good);
    ASSERT_EQ (p->loopBuffer.getNumSamples(), 4410);
    EXPECT_EQ (p->loopBuffer.getNumChannels(), 1);
    EXPECT_EQ (p->loopFileRate, 44100.0);
    EXPECT_EQ (p->loopFile, good);
    EXPECT_FALSE (p->loopPlaying.load()); // loading never starts playback

    const auto empty = writeWav (folder.root.getChildFile ("empty.wav"), 2, 0, 48000.0, [] (int, int) { return 0.0f; });
    auto garbage = folder.root.getChildFile ("garbage.wav");
    garbage.replaceWithText ("RIFF this is no audio at all");

    // A header that promises more than 2^28 samples is refused before anything is allocated.
    auto huge = folder.root.getChildFile ("huge.wav");
    {
        juce::MemoryOutputStream out;
        const juce::uint32 claimed = 0x7ffffff0u; // bytes of 8-bit mono: about 2.1e9 samples
        out.write ("RIFF", 4);
        out.writeInt ((int) (claimed + 36));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);    // PCM
        out.writeShort (1);    // mono
        out.writeInt (8000);   // rate
        out.writeInt (8000);   // bytes per second
        out.writeShort (1);    // block align
        out.writeShort (8);    // bits
        out.write ("data", 4);
        out.writeInt ((int) claimed);
        for (int i = 0; i < 64; ++i)
            out.writeByte ((char) 0x80);
        huge.replaceWithData (out.getData(), out.getDataSize());
    }

    auto write = [&] (const char* name, const juce::MemoryBlock& bytes)
    {
        auto f = folder.root.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    };
    const auto flac = testfiles::flac (testfiles::tone (1, 3000), 48000.0);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    juce::MemoryBlock nanWav, hugeWav;
    {
        juce::AudioBuffer<float> b (1, 100);
        b.clear();
        b.setSample (0, 50, nan);
        encodeIrAsWav (48000.0, b, nanWav);
        b.setSample (0, 50, 5.0e36f);
        encodeIrAsWav (48000.0, b, hugeWav);
    }
    const juce::File refused[] = {
        empty, garbage, huge, folder.root.getChildFile ("absent.wav"), folder.root,
        // Would hang the framework's reader: frames wider than its buffer.
        write ("wide.aif", testfiles::aiff ({ .channels = 1441, .bits = 32, .claimedFrames = 1, .dataBytes = 5764 })),
        // Headers that promise far more than the file holds.
        write ("claims.wav", testfiles::wav ({ .claimedDataBytes = 1 << 30, .dataBytes = 28 })),
        write ("claims.flac", testfiles::withFlacTotal (flac, 1u << 28)),
        write ("cut.flac", testfiles::firstBytes (flac, flac.getSize() / 2)),
        // 55 bytes whose only frame claims to be the last of 91 million samples at 192 kHz.
        juce::File (HALVORNE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("loop-corpus").getChildFile ("flac-only-frame-claims-last"),
        write ("wide.wav", testfiles::wav ({ .formatTag = 0xfffe, .channels = 200, .channelMask = 3, .dataBytes = 400 })),
        write ("nan.wav", nanWav),
        write ("huge.wav", hugeWav),
        // Eleven minutes at 1 kHz: longer than ten minutes at the loop's own rate.
        write ("long.wav", testfiles::wav ({ .rate = 1000, .bits = 8, .dataBytes = 660000, .fill = 0x80 })),
    };

    for (const auto& bad : refused)
    {
        p->loadLoopFile (bad);
        EXPECT_EQ (p->loopBuffer.getNumSamples(), 4410) << bad.getFileName();
        EXPECT_EQ (p->loopFile, good) << bad.getFileName();
    }

    // Ten minutes at the loop's own rate is the longest that loads.
    p->loadLoopFile (write ("ten.wav", testfiles::wav ({ .rate = 1000, .bits = 8, .dataBytes = 600000, .fill = 0x80 })));
    EXPECT_EQ (p->loopBuffer.getNumSamples(), 600000);

    // Three channels load their first two; an odd rate is kept as the file says.
    const auto three = writeWav (folder.root.getChildFile ("three.wav"), 3, 300, 12345.0,
                                 [] (int c, int) { return 0.25f * (float) (c + 1); });
    p->loadLoopFile (three);
    ASSERT_EQ (p->loopBuffer.getNumChannels(), 2);
    EXPECT_EQ (p->loopBuffer.getNumSamples(), 300);
    EXPECT_FLOAT_EQ (p->loopBuffer.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (p->loopBuffer.getSample (1, 10), 0.5f);
    EXPECT_EQ (p->loopFileRate, 12345.0);
    EXPECT_EQ (p->loopPosition, 0.0);
}

TEST (DiLoop, PlaysInPlaceOfTheInputUnlessTheLockIsBusy)
{
    ScratchFolder folder;
    auto p = makeStandalone();
    p->cachedAmpOn = false;
    p->cachedFxOn = false;
    // Emptied before preparing, so that the slots start out empty rather than fading out.
    p->slotReady[0] = false;
    p->slotReady[1] = false;
    p->prepareToPlay (48000.0, 256);
    p->softStartArmed = false;

    const auto file = writeWav (folder.root.getChildFile ("ramp.wav"), 1, 1000, 48000.0,
                                [] (int, int i) { return (float) i / 1000.0f; });
    p->loadLoopFile (file);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    // Not playing: the live input passes.
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 100), 0.0f);

    p->loopPlaying = true;
    p->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.1f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 255), 0.255f);

    // The message thread holds the lock: this block keeps the live input and the
    // position stays where it was.
    buffer.clear();
    {
        const juce::SpinLock::ScopedLockType lock (p->loopLock);
        p->processBlock (buffer, midi);
    }
    EXPECT_EQ (buffer.getSample (0, 100), 0.0f);

    // Playback continues from where it stopped and wraps at the loop's end.
    for (int block = 0; block < 3; ++block)
        p->processBlock (buffer, midi);
    EXPECT_NEAR (p->loopPosition, 1024.0 - 1000.0, 1e-9);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 255), 0.023f);

    // A plug-in host ignores the loop.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto hosted = std::make_unique<TarnwellAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    hosted->stopTimer();
    hosted->cachedAmpOn = false;
    hosted->cachedFxOn = false;
    hosted->slotReady[0] = false;
    hosted->slotReady[1] = false;
    hosted->prepareToPlay (48000.0, 256);
    hosted->softStartArmed = false;
    hosted->loadLoopFile (file);
    hosted->loopPlaying = true;
    buffer.clear();
    hosted->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 100), 0.0f);
}

TEST (DiLoop, LoadsWhileTheAudioThreadPlays)
{
    ScratchFolder folder;
    auto p = makeStandalone();
    p->prepareToPlay (48000.0, 128);

    juce::Array<juce::File> files;
    for (int i = 0; i < 6; ++i)
        files.add (writeWav (folder.root.getChildFile ("loop" + juce::String (i) + ".wav"), 1 + i % 2, 50 + 700 * i,
                             22050.0 * (1 + i % 3), [i] (int c, int s) { return 0.1f * (float) ((s + c + i) % 7) - 0.3f; }));
    p->loadLoopFile (files[0]);
    p->loopPlaying = true;

    std::atomic<bool> finite { true };
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
        }
    });

    for (int round = 0; round < 60; ++round)
        p->loadLoopFile (files[round % files.size()]);

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (p->loopFile, files[59 % files.size()]);
}

TEST (DiLoop, WavMetadataIsNeverParsed)
{
    ScratchFolder folder;
    auto p = makeStandalone();

    // Each would overflow the stack in the framework's XML parser as the loop is opened.
    const auto plain = writeWav (folder.root.getChildFile ("plain.wav"), 2, 2000, 44100.0,
                                 [] (int c, int i) { return (float) ((i + 3 * c) % 40) / 80.0f; });
    juce::MemoryBlock plainBytes;
    ASSERT_TRUE (plain.loadFileAsData (plainBytes));
    const std::pair<const char*, juce::String> hostile[] = {
        { "entity.wav", testfiles::selfReferencingEntityXml() },
        { "deep.wav", testfiles::deeplyNestedXml (30000) },
    };

    for (const auto& [name, xml] : hostile)
    {
        const auto bytes = testfiles::wavWith (plainBytes, testfiles::chunk ("iXML", testfiles::text (xml), true));
        const auto file = folder.root.getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        p->loadLoopFile (file);
        EXPECT_EQ (p->loopFile, file) << name;
        ASSERT_EQ (p->loopBuffer.getNumChannels(), 2) << name;
        ASSERT_EQ (p->loopBuffer.getNumSamples(), 2000) << name;
        EXPECT_FLOAT_EQ (p->loopBuffer.getSample (1, 100), (float) ((100 + 3) % 40) / 80.0f) << name;
    }
}

TEST (DiLoop, ALoopFileIsStreamedRatherThanHeldWhole)
{
    if (! AllocationCounter::measuresBytes())
        GTEST_SKIP() << "heap bytes are not measured under a sanitizer";

    ScratchFolder folder;
    auto p = makeStandalone();

    // 32-bit mono: the loop takes as many bytes as the file, 16 MiB.
    constexpr int kSamples = 1 << 22;
    const auto file = writeWav (folder.root.getChildFile ("long.wav"), 1, kSamples, 48000.0,
                                [] (int, int i) { return (float) (i % 1000) / 2000.0f; });
    const auto fileBytes = file.getSize();
    ASSERT_GT (fileBytes, (juce::int64) kSamples * 4);

    AllocationCounter::Scope scope;
    p->loadLoopFile (file);
    const auto peak = (juce::int64) AllocationCounter::peakBytes();
    scope.finish();

    ASSERT_EQ (p->loopBuffer.getNumSamples(), kSamples);
    EXPECT_FLOAT_EQ (p->loopBuffer.getSample (0, 1234), 234.0f / 2000.0f);
    // The loop itself, and far less than the file besides.
    EXPECT_LT (peak, (juce::int64) kSamples * 4 + fileBytes / 4);
}
