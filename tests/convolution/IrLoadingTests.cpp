/*
 * Checks the helpers behind IR loading without a processor: the content id computed from raw
 * bytes, the float WAV encoder and the test that decides whether a file may be opened. The encoder
 * is checked by reading its output back through JUCE, and the file test against real files, links
 * and a pipe in a scratch folder. It needs a POSIX system, for mkfifo and /dev/zero.
 */
#include <gtest/gtest.h>

#include "convolution/IrLoading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <sys/stat.h>

namespace
{
// A 16-bit mono 48 kHz WAV of four samples, written out by hand.
const unsigned char kKnownWav[] = {
    0x52, 0x49, 0x46, 0x46, 0x2c, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80, 0xbb, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00,
    0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
    0x00, 0xc0, 0xff, 0x7f
};

// Starts from an empty folder, because creating a link or a pipe fails if an earlier run left one
// under the same name.
juce::File scratchFolder (const char* name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (IrLoading, UserIrIdHashesTheBase64TextOfTheBytes)
{
    // "abc" is "YWJj" in Base64: ((('Y' x 101 + 'W') x 101 + 'J') x 101 + 'j') = 0x584d6f0.
    EXPECT_EQ (makeUserIrId ("abc", 3), "ir-584d6f0");
    // The 52 bytes become 72 Base64 characters, far more than a 64-bit hash can take without
    // wrapping, so this also fixes the overflow behaviour.
    EXPECT_EQ (makeUserIrId (kKnownWav, sizeof kKnownWav), "ir-601b694e5458757a");

    unsigned char changed[sizeof kKnownWav];
    std::memcpy (changed, kKnownWav, sizeof kKnownWav);
    changed[sizeof changed - 1] ^= 1; // one sample differs
    EXPECT_NE (makeUserIrId (changed, sizeof changed), makeUserIrId (kKnownWav, sizeof kKnownWav));
}

TEST (IrLoading, EncodesAFloatWavThatReadsBackExactly)
{
    juce::AudioBuffer<float> ir (2, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            ir.setSample (c, i, (float) std::sin (0.1 * i + c) * 1.5f); // above full scale survives

    // A rate of 0 stands for an unknown one and is written as 48 kHz.
    for (const double rate : { 44100.0, 0.0 })
    {
        juce::MemoryBlock bytes;
        // The encoder must replace what the block held; bytes appended after the old text would
        // not read as a WAV.
        bytes.append ("old contents", 12);
        encodeIrAsWav (rate, ir, bytes);

        juce::WavAudioFormat wav;
        // The stream refers to the block without copying it, so the block has to outlive the
        // reader, as the order of declaration ensures.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, rate > 0.0 ? rate : 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        ASSERT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->lengthInSamples, 100);

        juce::AudioBuffer<float> back (2, 100);
        reader->read (&back, 0, 100, 0, true, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 100; ++i)
                ASSERT_EQ (back.getSample (c, i), ir.getSample (c, i));
    }

    juce::MemoryBlock untouched ("keep", 4);
    // With no samples or no channels there is nothing to encode, and the block keeps its contents.
    encodeIrAsWav (48000.0, juce::AudioBuffer<float> (1, 0), untouched);
    encodeIrAsWav (48000.0, juce::AudioBuffer<float> (0, 10), untouched);
    EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4));
}

TEST (IrLoading, OnlyRegularIrFilesWithinTheCapMayBeOpened)
{
    const auto folder = scratchFolder ("halvorne-ir-open");
    const auto make = [&] (const char* name, std::int64_t bytes) {
        auto f = folder.getChildFile (name);
        f.create();
        // Sets the size without writing audio, so these files hold only zeros: the check goes by
        // name, kind and size, not by content.
        std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) bytes);
        return f;
    };

    EXPECT_TRUE (isOpenableIrFile (make ("a.wav", 100)));
    EXPECT_TRUE (isOpenableIrFile (make ("b.AIFF", 100)));
    EXPECT_TRUE (isOpenableIrFile (make ("c.aif", 100)));
    // The cap itself is still allowed; one byte more, in the next case, is not.
    EXPECT_TRUE (isOpenableIrFile (make ("d.flac", kMaxIrFileBytes)));
    EXPECT_FALSE (isOpenableIrFile (make ("e.wav", kMaxIrFileBytes + 1)));
    EXPECT_FALSE (isOpenableIrFile (make ("notes.txt", 100)));
    EXPECT_FALSE (isOpenableIrFile (make ("noextension", 100)));
    EXPECT_FALSE (isOpenableIrFile (folder.getChildFile ("missing.wav")));

    const auto dir = folder.getChildFile ("folder.wav");
    dir.createDirectory();
    EXPECT_FALSE (isOpenableIrFile (dir));

    const auto device = folder.getChildFile ("zero.wav");
    // Reading this device would never reach an end. The link has a proper extension, so its target
    // has to be examined.
    std::filesystem::create_symlink ("/dev/zero", device.getFullPathName().toStdString());
    EXPECT_FALSE (isOpenableIrFile (device));

    const auto pipe = folder.getChildFile ("pipe.wav");
    // Opening a pipe for reading can block until something writes to it, so it must be refused
    // before any open.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (isOpenableIrFile (pipe));

    const auto link = folder.getChildFile ("link.wav");
    // A link as such is no obstacle: what counts is that it leads to a regular file.
    std::filesystem::create_symlink (folder.getChildFile ("a.wav").getFullPathName().toStdString(),
                                     link.getFullPathName().toStdString());
    EXPECT_TRUE (isOpenableIrFile (link));

    folder.deleteRecursively();
}
