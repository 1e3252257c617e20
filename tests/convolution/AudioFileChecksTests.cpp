#include <gtest/gtest.h>

#include "convolution/AudioFileChecks.h"
#include "convolution/FactoryIrs.h"
#include "convolution/IrLoading.h"
#include "support/AudioFileBytes.h"

#include <limits>

using testfiles::AiffShape;
using testfiles::WavShape;

namespace
{
AudioFileProblem check (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return checkAudioFileHeader (in);
}
} // namespace

TEST (AudioFileChecks, HeadersAreJudgedBeforeAnyReaderSeesThem)
{
    const auto intactFlac = testfiles::flac (testfiles::tone (2, 30000), 48000.0);
    ASSERT_GT (intactFlac.getSize(), 1000u);
    const auto shortFlac = testfiles::flac (testfiles::tone (1, 3000), 48000.0);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        AudioFileProblem expected;
    };
    const Case cases[] = {
        { "plain WAV", testfiles::wav ({}), AudioFileProblem::none },
        { "WAV of 64 channels", testfiles::wav ({ .channels = 64, .bits = 32, .dataBytes = 512 }), AudioFileProblem::none },
        { "WAV of 65 channels", testfiles::wav ({ .channels = 65, .bits = 16, .dataBytes = 130 }), AudioFileProblem::tooManyChannels },
        { "WAV of 1441 channels", testfiles::wav ({ .channels = 1441, .bits = 32, .dataBytes = 5764 }), AudioFileProblem::tooManyChannels },
        { "extensible WAV, 200 channels, stereo mask",
          testfiles::wav ({ .formatTag = 0xfffe, .channels = 200, .channelMask = 3, .dataBytes = 400 }),
          AudioFileProblem::tooManyChannels },
        { "extensible WAV, stereo", testfiles::wav ({ .formatTag = 0xfffe, .channels = 2, .channelMask = 3 }),
          AudioFileProblem::none },
        // Past 64 bits a frame's size comes from the byte rate: 6000 bytes here.
        { "WAV of 6000-byte frames", testfiles::wav ({ .channels = 1, .rate = 8000, .bits = 48000 }), AudioFileProblem::frameTooLarge },
        { "WAV claiming 1 GiB", testfiles::wav ({ .claimedDataBytes = 1 << 30, .dataBytes = 28 }),
          AudioFileProblem::promisesMoreThanItHolds },
        { "WAV cut inside its data", testfiles::firstBytes (testfiles::wav ({ .dataBytes = 400 }), 200),
          AudioFileProblem::promisesMoreThanItHolds },
        { "RF64", testfiles::rf64 (4 + 36 + 8 + 8 + 24 + 64, 64, 64), AudioFileProblem::none },
        { "RF64 claiming 2^40 bytes", testfiles::rf64 (1ll << 40, 1ll << 40, 64), AudioFileProblem::promisesMoreThanItHolds },
        { "RF64 of the longest RIFF length", testfiles::rf64 (std::numeric_limits<std::int64_t>::max(), 64, 64), AudioFileProblem::none },
        { "plain AIFF", testfiles::aiff ({}), AudioFileProblem::none },
        { "AIFF of 1441 channels", testfiles::aiff ({ .channels = 1441, .bits = 32, .claimedFrames = 1, .dataBytes = 5764 }),
          AudioFileProblem::tooManyChannels },
        { "AIFF of 46080-bit samples", testfiles::aiff ({ .channels = 1, .bits = 46080, .claimedFrames = 1, .dataBytes = 5760 }),
          AudioFileProblem::frameTooLarge },
        { "AIFF cut inside its data", testfiles::firstBytes (testfiles::aiff ({ .claimedFrames = 100, .dataBytes = 200 }), 120),
          AudioFileProblem::promisesMoreThanItHolds },
        { "intact FLAC", intactFlac, AudioFileProblem::none },
        { "FLAC cut in half", testfiles::firstBytes (intactFlac, intactFlac.getSize() / 2), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC without its last byte", testfiles::firstBytes (intactFlac, intactFlac.getSize() - 1), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC of one frame, cut in half", testfiles::firstBytes (shortFlac, shortFlac.getSize() / 2), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC of one frame", shortFlac, AudioFileProblem::none },
        { "FLAC claiming 2^28 samples", testfiles::withFlacTotal (intactFlac, 1u << 28), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC of unstated length", testfiles::withFlacTotal (intactFlac, 0), AudioFileProblem::none },
        { "not audio", juce::MemoryBlock ("plain text, no sound", 20), AudioFileProblem::none },
        { "empty", juce::MemoryBlock(), AudioFileProblem::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (check (c.bytes), c.expected) << c.what;
}

TEST (AudioFileChecks, AChunkLongerThanTheFileIsRefused)
{
    // The readers allocate some metadata chunks whole, by their stated length.
    auto bytes = testfiles::wav ({});
    {
        juce::MemoryOutputStream out (bytes, true);
        out.write ("smpl", 4);
        out.writeInt (-1); // 4 GiB
        out.writeRepeatedByte (0, 36);
    }
    const auto riffLength = (std::uint32_t) bytes.getSize() - 8;
    std::memcpy (bytes.begin() + 4, &riffLength, 4);
    EXPECT_EQ (check (bytes), AudioFileProblem::promisesMoreThanItHolds);
}

TEST (AudioFileChecks, EveryFactoryIrPasses)
{
    for (const auto& ir : listFactoryIrs())
    {
        juce::MemoryInputStream in (ir.data, (size_t) ir.size, false);
        EXPECT_EQ (checkAudioFileHeader (in), AudioFileProblem::none) << ir.file;
        EXPECT_EQ (in.getPosition(), 0);
    }
}

TEST (AudioFileChecks, CheckedReaderRefusesWhatWouldHangTheFrameworkReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Both would loop forever in read(): a frame does not fit the reader's buffer.
    const auto wideAiff = testfiles::aiff ({ .channels = 1441, .bits = 32, .claimedFrames = 1, .dataBytes = 5764 });
    const auto wideWav = testfiles::wav ({ .channels = 1441, .bits = 32, .dataBytes = 5764 });
    EXPECT_EQ (createCheckedReader (formats, wideAiff.getData(), wideAiff.getSize()), nullptr);
    EXPECT_EQ (createCheckedReader (formats, wideWav.getData(), wideWav.getSize()), nullptr);

    // A reader made without the checks is still refused before anything is read.
    std::unique_ptr<juce::AudioFormatReader> unchecked (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (wideAiff, false)));
    ASSERT_NE (unchecked, nullptr);
    EXPECT_EQ (checkReaderShape (*unchecked), AudioFileProblem::tooManyChannels);
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    EXPECT_FALSE (readIrSamples (unchecked.get(), 48000.0, samples, rate));

    const auto good = testfiles::wav ({ .channels = 2, .dataBytes = 400 });
    const auto reader = createCheckedReader (formats, good.getData(), good.getSize());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 100);

    EXPECT_EQ (createCheckedReader (formats, nullptr, 10), nullptr);
    EXPECT_EQ (createCheckedReader (formats, juce::File ("/nonexistent/file.wav")), nullptr);
    // A folder reads as an endless stream that the FLAC reader would wait on for ever.
    EXPECT_EQ (createCheckedReader (formats, juce::File::getSpecialLocation (juce::File::tempDirectory)), nullptr);
}


TEST (AudioFileChecks, OnlyTheFormatsWhoseHeadersPassAreRead)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // An Ogg Vorbis file: its length cannot be checked before decoding.
    juce::MemoryBlock ogg;
    {
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (ogg, false), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto tone = testfiles::tone (1, 4800);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    EXPECT_EQ (createCheckedReader (formats, ogg.getData(), ogg.getSize()), nullptr);

    // A RIFF header hiding FLAC frames: the FLAC decoder, tried after the WAV reader has
    // refused, would find them and claim 67 million samples from 489 bytes.
    juce::MemoryBlock hiding;
    ASSERT_TRUE (juce::File (HALVORNE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("loop-corpus")
                     .getChildFile ("riff-hiding-flac-frames").loadFileAsData (hiding));
    EXPECT_EQ (createCheckedReader (formats, hiding.getData(), hiding.getSize()), nullptr);

    const auto flac = testfiles::flac (testfiles::tone (2, 5000), 44100.0);
    const auto reader = createCheckedReader (formats, flac.getData(), flac.getSize());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 5000);
}

TEST (AudioFileChecks, SamplesMustBeFiniteAndWithinSixtyDecibels)
{
    juce::AudioBuffer<float> b (2, 8);
    b.clear();
    b.setSample (1, 7, -1000.0f);
    EXPECT_TRUE (samplesAreUsable (b));
    for (const float bad : { 1000.5f, -5.0e36f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        b.setSample (0, 3, bad);
        EXPECT_FALSE (samplesAreUsable (b)) << bad;
    }
}
