/*
 * Checks that audio files are judged from their raw bytes before a framework reader is built, and
 * that what passes still decodes to the right samples. Small builders make whole files in memory
 * and then spoil one thing, such as a length, a count, a chunk or the end of the file. Header
 * tests go through check, which returns the problem found, while reader tests go through
 * createCheckedReader, which gives null on refusal. The metadata tests compare against the samples
 * of a plain file, so they show that chunks are kept from the reader without harm to the sound.
 */
#include <gtest/gtest.h>

#include "convolution/AudioFileChecks.h"
#include "convolution/FactoryIrs.h"
#include "convolution/IrLoading.h"
#include "support/AudioFileBytes.h"
#include "support/TestWav.h"

#include <cstring>
#include <limits>

using testfiles::AiffShape;
using testfiles::WavShape;

namespace
{
// The bytes with the RIFF or FORM length changed.
juce::MemoryBlock withRiffLength (juce::MemoryBlock bytes, std::uint32_t length)
{
    // The length field sits right after the four-byte id. It is copied in the machine's own byte
    // order, which matches RIFF on a little-endian host. The block was passed by value, so the
    // caller's bytes stay as they were.
    std::memcpy (bytes.begin() + 4, &length, 4);
    return bytes;
}

juce::MemoryBlock withFormLength (juce::MemoryBlock bytes, std::uint32_t length)
{
    // FORM lengths are big-endian, so the highest byte goes first: i = 0 shifts by 24 and lands at
    // offset 4, i = 3 shifts by 0 and lands at offset 7.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (char) (length >> (24 - 8 * i));
    return bytes;
}

// The bytes with a copy of their stream information, claiming total samples, put before it.
juce::MemoryBlock withStreamInfoFirst (const juce::MemoryBlock& flac, std::uint64_t total)
{
    // The layout becomes the four-byte marker, the altered copy, then the original from its own
    // stream information on. The copy is 38 bytes: a 4-byte block head and 34 bytes of stream
    // information. The file therefore states two totals, the claimed one first and the true one
    // second.
    auto copy = testfiles::withFlacTotal (flac, total);
    // The top bit of a FLAC block head marks the last metadata block. It must be cleared here, or
    // a parser would stop after the copy and take the second stream information for audio frames.
    copy[4] = (char) (copy[4] & 0x7f);
    juce::MemoryBlock bytes (flac.getData(), 4);
    bytes.append (copy.begin() + 4, 38);
    bytes.append (flac.begin() + 4, flac.getSize() - 4);
    return bytes;
}

AudioFileProblem check (const juce::MemoryBlock& bytes)
{
    // The stream reads the block in place without copying it, so the block has to outlive the
    // stream, as it does within this call.
    juce::MemoryInputStream in (bytes, false);
    return checkAudioFileHeader (in);
}

juce::MemoryBlock loopSeed (const char* name)
{
    // A seed that cannot be loaded leaves the block empty. An empty file is judged as having no
    // problem, so the cases that expect a refusal would fail rather than pass unnoticed.
    juce::MemoryBlock bytes;
    juce::File (HALVORNE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("loop-corpus").getChildFile (name).loadFileAsData (bytes);
    return bytes;
}

// The count is given by the caller, so the text is added without its closing zero.
juce::MemoryBlock withBytes (juce::MemoryBlock bytes, const char* more, size_t count)
{
    bytes.append (more, count);
    return bytes;
}
} // namespace

TEST (AudioFileChecks, HeadersAreJudgedBeforeAnyReaderSeesThem)
{
    // 30,000 samples are enough for several FLAC frames, while the 3,000 of the short file fit in
    // one. Cutting must be noticed in both: with a single frame there is no earlier whole frame to
    // fall back on.
    const auto intactFlac = testfiles::flac (testfiles::tone (2, 30000), 48000.0);
    // Some cases halve this file or drop its last byte. An encoder that failed and left next to
    // nothing would make those cuts meaningless, so the test stops here.
    ASSERT_GT (intactFlac.getSize(), 1000u);
    const auto shortFlac = testfiles::flac (testfiles::tone (1, 3000), 48000.0);

    // The cases pin the channel limit exactly, 64 passing and 65 not. Frame size is bracketed
    // only: 64 channels of 32 bits make 256 bytes and pass, while one 46,080-bit AIFF sample makes
    // 5,760 bytes and is too large. A 4-bit mono sample comes to 4 / 8 = 0 whole bytes, so it
    // counts as an empty frame just as 0 bits does.
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // Where two problems apply, the channel count wins: 1,441 channels of 32 bits also make a
        // frame of 5,764 bytes, more than the 5,760 refused elsewhere as too large.
        AudioFileProblem expected;
    };
    // Lengths are held against the bytes really there. The RIFF length 4 + 24 + 4 covers the WAVE
    // id, the format chunk and only the id of the data chunk, yet the data size behind it must
    // still be judged. The RF64 case with the largest 64-bit length passes because its data fits,
    // and a sum made with that length must not overflow. A FLAC total of 0 means unknown, so it
    // promises nothing that could be missing.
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
        { "WAV whose RIFF length ends inside the data chunk's head", withRiffLength (testfiles::wav ({ .claimedDataBytes = 1 << 30, .dataBytes = 28 }), 4 + 24 + 4),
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
        { "AIFF of 0-bit samples", testfiles::aiff ({ .bits = 0 }), AudioFileProblem::emptyFrame },
        { "AIFF of 4-bit mono samples", testfiles::aiff ({ .bits = 4 }), AudioFileProblem::emptyFrame },
        { "AIFF cut inside its data", testfiles::firstBytes (testfiles::aiff ({ .claimedFrames = 100, .dataBytes = 200 }), 120),
          AudioFileProblem::promisesMoreThanItHolds },
        { "intact FLAC", intactFlac, AudioFileProblem::none },
        { "FLAC cut in half", testfiles::firstBytes (intactFlac, intactFlac.getSize() / 2), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC without its last byte", testfiles::firstBytes (intactFlac, intactFlac.getSize() - 1), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC of one frame, cut in half", testfiles::firstBytes (shortFlac, shortFlac.getSize() / 2), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC of one frame", shortFlac, AudioFileProblem::none },
        { "FLAC claiming 2^28 samples", testfiles::withFlacTotal (intactFlac, 1u << 28), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC of unstated length", testfiles::withFlacTotal (intactFlac, 0), AudioFileProblem::none },
        // 55 bytes: one frame, numbered as the last of 91 million samples.
        { "FLAC whose only frame claims to be the last", loopSeed ("flac-only-frame-claims-last"), AudioFileProblem::promisesMoreThanItHolds },
        // Its frame follows stream information not marked last, so it reads as a metadata
        // block running far past the end, and no frame is checked.
        { "FLAC whose frame reads as metadata", loopSeed ("flac-frame-read-as-metadata"), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC stating its length twice", withStreamInfoFirst (intactFlac, 1u << 28), AudioFileProblem::promisesMoreThanItHolds },
        { "FLAC with a tag after its frames", withBytes (intactFlac, "TAG of 128 bytes, cut short", 27), AudioFileProblem::none },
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
        // The stream appends to the existing WAV. Its scope must end before the size is read
        // below, because the block may be larger than what was written until the stream is flushed
        // or destroyed.
        juce::MemoryOutputStream out (bytes, true);
        out.write ("smpl", 4);
        out.writeInt (-1); // 4 GiB
        out.writeRepeatedByte (0, 36);
    }
    // The RIFF length leaves out its own 8-byte head. It is renewed so that it takes in the added
    // chunk, and the fault under test is then the chunk's own length: 4,294,967,295 stated, 36
    // bytes there.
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
        // The check has to put the stream back at its start, so that the same stream can
        // afterwards be handed to a reader.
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
    // The framework accepts this header, so without a reader in hand the two later guards would go
    // untested. checkReaderShape judges the reader's own fields, and readIrSamples has to return
    // false by itself, since a read that began would not come back.
    ASSERT_NE (unchecked, nullptr);
    EXPECT_EQ (checkReaderShape (*unchecked), AudioFileProblem::tooManyChannels);
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    EXPECT_FALSE (readIrSamples (unchecked.get(), 48000.0, samples, rate));

    // Two channels of 16 bits make 4-byte frames, so 400 bytes hold the 100 samples expected
    // below.
    const auto good = testfiles::wav ({ .channels = 2, .dataBytes = 400 });
    const auto reader = createCheckedReader (formats, good.getData(), good.getSize());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 100);

    // A null pointer with a size that is not zero is refused before the size is believed, and a
    // missing file gives null like any other refusal.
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
        // The writer owns the output stream and finishes the file when it is destroyed. The scope
        // makes that happen before the bytes are used, so the refusal is of a complete Ogg file
        // and not of a broken one.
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
    // An unloaded file would be refused too, and the test would then pass without having tried the
    // hidden frames.
    ASSERT_TRUE (juce::File (HALVORNE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("loop-corpus")
                     .getChildFile ("riff-hiding-flac-frames").loadFileAsData (hiding));
    EXPECT_EQ (createCheckedReader (formats, hiding.getData(), hiding.getSize()), nullptr);

    // A true FLAC file shows that the refusals above are not a refusal of everything outside WAV.
    const auto flac = testfiles::flac (testfiles::tone (2, 5000), 44100.0);
    const auto reader = createCheckedReader (formats, flac.getData(), flac.getSize());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 5000);
}

TEST (AudioFileChecks, SamplesMustBeFiniteAndWithinSixtyDecibels)
{
    juce::AudioBuffer<float> b (2, 8);
    b.clear();
    // Sixty decibels is a factor of 1,000, and the limit itself is still usable. The value sits in
    // the last sample of the last channel, so a scan that accepts the buffer has to accept the
    // limit there.
    b.setSample (1, 7, -1000.0f);
    EXPECT_TRUE (samplesAreUsable (b));
    // Each bad value replaces the one before in the same place. Not-a-number needs its own care,
    // because every ordered comparison with it is false and a plain "larger than 1,000" would let
    // it through.
    for (const float bad : { 1000.5f, -5.0e36f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        b.setSample (0, 3, bad);
        EXPECT_FALSE (samplesAreUsable (b)) << bad;
    }
}

namespace
{
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    // The buffer is sized from what the reader claims, so only readers that passed the checks
    // should come here.
    juce::AudioBuffer<float> samples ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The shapes must agree before any memory is compared, since the byte count below is taken
    // from the first buffer alone.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // The comparison is of bits, not of values, so even 0.0 and -0.0 would differ. Both sides come
    // from the same kind of reader, which is why no tolerance is needed.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Labels whose chunk has an odd length and ends the file without its padding byte: a cue
// id and the text "Riff!", in a list of 21 bytes.
juce::MemoryBlock labelsWithoutPadding()
{
    juce::MemoryOutputStream body;
    body.write ("adtl", 4);
    // The length is stated because the cue id contains zeros. The label is 8 bytes of head and 9
    // of body, which with the 4 of "adtl" gives the list its 21 bytes. The last argument leaves
    // the padding out.
    const auto label = testfiles::chunk ("labl", juce::MemoryBlock ("\1\0\0\0Riff!", 9), true, false);
    body.write (label.getData(), label.getSize());
    return testfiles::chunk ("LIST", body.getMemoryBlock(), true, false);
}
} // namespace

TEST (AudioFileChecks, WavMetadataNeverReachesTheFrameworkReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The reference is read through the checked reader as well, so a difference later can only
    // come from the added chunk.
    const auto plain = wavBytes (testBuffer (2, 300, [] (int c, int i) { return (float) ((i * 7 + c * 13) % 50 - 25) / 64.0f; }),
                                 48000.0, 24);
    const auto plainReader = createCheckedReader (formats, plain.getData(), plain.getSize());
    ASSERT_NE (plainReader, nullptr);
    const auto expected = readAll (*plainReader);

    using testfiles::chunk;
    using testfiles::text;
    using testfiles::wavWith;
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The first three overflow the stack in the framework's XML parser, the labels loop for ever.
    const Case cases[] = {
        { "iXML with a self-referencing entity", wavWith (plain, chunk ("iXML", text (testfiles::selfReferencingEntityXml()), true)) },
        { "iXML nested 30,000 levels deep", wavWith (plain, chunk ("iXML", text (testfiles::deeplyNestedXml (30000)), true)) },
        { "axml entity after the data", wavWith (plain, chunk ("axml", text (testfiles::selfReferencingEntityXml()), true), true) },
        { "labels missing their last padding byte", wavWith (plain, labelsWithoutPadding(), true) },
        { "harmless iXML", wavWith (plain, chunk ("iXML", text ("<BWFXML><PROJECT>Take 3</PROJECT></BWFXML>"), true)) },
        { "empty iXML", wavWith (plain, chunk ("iXML", {}, true)) },
        { "broadcast and sampler chunks", wavWith (wavWith (plain, chunk ("bext", juce::MemoryBlock (700, true), true)),
                                                   chunk ("smpl", juce::MemoryBlock (60, true), true)) },
    };

    // The labels really end the file unpadded: their list's stated length is odd, and its
    // last byte is the file's last.
    const auto labels = cases[3].bytes;
    // The case is picked by its index, so putting another before it calls for a new index.
    // Stepping back 21 bytes from the end reaches the list's body, and 4 more reach its stated
    // length.
    const auto* end = static_cast<const char*> (labels.getData()) + labels.getSize();
    ASSERT_EQ (std::string (end - 5, end), "Riff!");
    ASSERT_EQ (juce::ByteOrder::littleEndianInt (end - 21 - 4), 21u);

    for (const auto& c : cases)
    {
        // A copy is taken first because the reader is given the case's own memory. Hiding a chunk
        // by editing it in place would show up as a difference at the end of the loop.
        const auto untouched = c.bytes;
        const auto reader = createCheckedReader (formats, c.bytes.getData(), c.bytes.getSize());
        ASSERT_NE (reader, nullptr) << c.what;
        EXPECT_TRUE (sameSamples (readAll (*reader), expected)) << c.what;
        EXPECT_TRUE (reader->metadataValues.getValue ("MetaDataSource", {}).isEmpty()) << c.what;
        EXPECT_EQ (c.bytes, untouched) << c.what; // the caller's bytes are left as they were
    }
}

TEST (AudioFileChecks, FilesAreReadWholeWithinTheirLimit)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto plain = wavBytes (testBuffer (1, 200, [] (int, int i) { return (float) (i % 20) / 40.0f; }), 44100.0, 16);
    // The deep iXML makes the file far longer than its 200 samples need, so the limit below is
    // measured on the whole file, metadata included.
    const auto bytes = testfiles::wavWith (plain, testfiles::chunk ("iXML", testfiles::text (testfiles::deeplyNestedXml (30000)), true));
    const auto file = juce::File::createTempFile ("metadata.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // The limit is inclusive: a file of exactly that many bytes is read, and with one byte less
    // allowed the same file is refused outright instead of being read in part.
    const auto reader = createCheckedReader (formats, file, (juce::int64) bytes.getSize());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 200);
    EXPECT_EQ (createCheckedReader (formats, file, (juce::int64) bytes.getSize() - 1), nullptr);
    file.deleteFile();
}

namespace
{
// Values are taken as int so that 0xff can be written in a braced list, where a signed char would
// reject it as narrowing.
juce::MemoryBlock bytesOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock b;
    for (const auto v : bytes)
    {
        const auto byte = (char) v;
        b.append (&byte, 1);
    }
    return b;
}

juce::MemoryBlock withText (juce::MemoryBlock head, const char* s, size_t n)
{
    head.append (s, n);
    return head;
}

// A category chunk's body: its four-byte head, then a tag's first letters at each offset.
juce::MemoryBlock categories (size_t length, std::initializer_list<size_t> tagsAt)
{
    // The rest of the body stays zero. An offset must lie inside the body, or the subtraction
    // below would wrap. With length 55 and offset 50 it leaves 55 - 4 - 50 = 1, so only the "A" is
    // written, in the chunk's last byte.
    juce::MemoryBlock b (length, true);
    for (const auto offset : tagsAt)
        std::memcpy (b.begin() + 4 + offset, "Abc", std::min<size_t> (3, length - 4 - offset));
    return b;
}
} // namespace

TEST (AudioFileChecks, AiffMarkerAndCommentCountsMustFitTheirChunk)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    using testfiles::chunk;

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunkBytes;
        AudioFileProblem expected;
    };
    // A marker is a 2-byte id, a 4-byte position, a 1-byte name length and the name, after a
    // 2-byte count for the whole chunk. A comment is a 4-byte time, a 2-byte marker id, a 2-byte
    // length and its text. The overrunning comment states 8 letters where 2 follow. In the empty
    // chunk the count stands outside, so even reading it is an overrun.
    const Case cases[] = {
        // The framework would read 65,535 markers byte by byte from a count in a 2-byte chunk.
        { "markers: 65,535 counted, none there", chunk ("MARK", bytesOf ({ 0xff, 0xff }), false), AudioFileProblem::metadataOverrunsChunk },
        { "markers: 2 counted, 1 there", chunk ("MARK", withText (bytesOf ({ 0, 2, 0, 1, 0, 0, 0, 0, 3 }), "abc", 3), false),
          AudioFileProblem::metadataOverrunsChunk },
        { "markers: 1, its text running past the chunk", chunk ("MARK", withText (bytesOf ({ 0, 1, 0, 1, 0, 0, 0, 0, 9 }), "abc", 3), false),
          AudioFileProblem::metadataOverrunsChunk },
        { "markers: a count in an empty chunk", withText (chunk ("MARK", {}, false), "\0\1", 2), AudioFileProblem::metadataOverrunsChunk },
        { "markers: 1 that fits", chunk ("MARK", withText (bytesOf ({ 0, 1, 0, 1, 0, 0, 0, 0, 3 }), "abc", 3), false), AudioFileProblem::none },
        { "markers: none", chunk ("MARK", bytesOf ({ 0, 0 }), false), AudioFileProblem::none },
        { "comments: 65,535 counted, none there", chunk ("COMT", bytesOf ({ 0xff, 0xff }), false), AudioFileProblem::metadataOverrunsChunk },
        { "comments: 1, its text running past the chunk", chunk ("COMT", withText (bytesOf ({ 0, 1, 0, 0, 0, 0, 0, 1, 0, 8 }), "hi", 2), false),
          AudioFileProblem::metadataOverrunsChunk },
        { "comments: 1 that fits", chunk ("COMT", withText (bytesOf ({ 0, 1, 0, 0, 0, 0, 0, 1, 0, 2 }), "hi", 2), false), AudioFileProblem::none },
        // Shorter than its head, the framework would read the rest of the file as tags.
        { "categories shorter than their head", chunk ("cate", categories (2, {}), false), AudioFileProblem::metadataOverrunsChunk },
    };

    for (const auto& c : cases)
    {
        const auto bytes = testfiles::aiffWith ({}, c.chunkBytes);
        EXPECT_EQ (check (bytes), c.expected) << c.what;
        const auto reader = createCheckedReader (formats, bytes.getData(), bytes.getSize());
        // The header check and the reader have to agree: a reader exists exactly when no problem
        // was expected.
        EXPECT_EQ (reader != nullptr, c.expected == AudioFileProblem::none) << c.what;
    }

    // The reader takes a chunk whose head starts before the form's end.
    const auto plainLength = (std::uint32_t) testfiles::aiff ({}).getSize();
    // The form's length does not count its first 8 bytes, so minus 8 ends it at the plain file's
    // end, and plus 4 moves that into the middle of the added chunk's 8-byte head.
    const auto straddling = withFormLength (testfiles::aiffWith ({}, chunk ("MARK", bytesOf ({ 0xff, 0xff }), false)), plainLength - 8 + 4);
    EXPECT_EQ (check (straddling), AudioFileProblem::metadataOverrunsChunk);
}

TEST (AudioFileChecks, AiffMetadataNeverReachesTheFrameworkReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto plain = testfiles::aiff ({});
    const auto plainReader = createCheckedReader (formats, plain.getData(), plain.getSize());
    ASSERT_NE (plainReader, nullptr);
    const auto expected = readAll (*plainReader);

    // 65,535 markers that fit their 512 kB: the framework takes over a second to read them.
    juce::MemoryOutputStream markers;
    // The count is written as 16 bits, all set, which is 65,535 when read unsigned. With 8 bytes
    // for each marker the chunk comes to 2 + 65,535 * 8 = 524,282 bytes, so the count is honest
    // and the header check has no cause to refuse it.
    markers.writeShortBigEndian ((short) 0xffff);
    for (int i = 0; i < 65535; ++i)
    {
        markers.writeShortBigEndian ((short) (i + 1));
        markers.writeIntBigEndian (i);
        markers.writeShort (0); // an empty name and its padding
    }

    using testfiles::chunk;
    struct Case
    {
        const char* what;
        juce::MemoryBlock chunkBytes;
    };
    const Case cases[] = {
        { "65,535 markers", chunk ("MARK", markers.getMemoryBlock(), false) },
        { "a comment", chunk ("COMT", withText (bytesOf ({ 0, 1, 0, 0, 0, 0, 0, 1, 0, 2 }), "hi", 2), false) },
        // The framework copies the rest of the chunk for every tag: 40 MB from these 64 kB.
        { "64 kB of tags", chunk ("cate", categories (65536, { 0, 50, 100, 150, 200, 250, 300, 350, 400, 450 }), false) },
        // The framework would look a byte past the chunk for the tag's next letters.
        { "a tag's first letter the chunk's last byte", chunk ("cate", categories (4 + 51, { 0, 50 }), false) },
    };

    for (const auto& c : cases)
    {
        const auto bytes = testfiles::aiffWith ({}, c.chunkBytes);
        const auto reader = createCheckedReader (formats, bytes.getData(), bytes.getSize());
        ASSERT_NE (reader, nullptr) << c.what;
        EXPECT_TRUE (sameSamples (readAll (*reader), expected)) << c.what;
        // One key stands for each kind of chunk in the cases: markers, comments and tags. An
        // absent key yields the empty fallback, so an empty value means that the reader never took
        // the chunk in.
        for (const auto* key : { "Cue0Identifier", "CueNote0Text", juce::AiffAudioFormat::appleTag })
            EXPECT_TRUE (reader->metadataValues.getValue (key, {}).isEmpty()) << c.what << ": " << key;
    }
}
