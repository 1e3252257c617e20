#include "convolution/AudioFileChecks.h"

#include "convolution/AudioMetadataMasks.h"
#include "convolution/PinnedStream.h"
#include "convolution/RegularFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace
{
using Problem = AudioFileProblem;

constexpr int fourCC (const char (&name)[5]) noexcept
{
    // The framework reads chunk names as little-endian ints.
    return (int) ((std::uint32_t) (unsigned char) name[0] | ((std::uint32_t) (unsigned char) name[1] << 8)
                  | ((std::uint32_t) (unsigned char) name[2] << 16) | ((std::uint32_t) (unsigned char) name[3] << 24));
}

Problem checkShape (juce::int64 channels, juce::int64 frameBytes) noexcept
{
    if (channels > kMaxAudioFileChannels)
        return Problem::tooManyChannels;
    if (frameBytes > kMaxAudioFrameBytes)
        return Problem::frameTooLarge;
    return Problem::none;
}

// The stream's bytes from the current position on: the header values are checked against this.
struct Span
{
    juce::int64 start = 0;
    juce::int64 end = 0;
};

//------------------------------------------------------------------------------
// WAV and AIFF: the chunks are walked as the framework's readers walk them. Besides the
// sample data, the readers allocate some chunks whole, by their stated length: every chunk
// must fit in the file.

Problem checkWav (juce::InputStream& in, Span span, bool rf64)
{
    const auto riffLength = (std::uint32_t) in.readInt(); // -1 for RF64
    const auto riffStart = in.getPosition();
    if (in.readInt() != fourCC ("WAVE"))
        return Problem::none;

    juce::int64 end = riffStart + riffLength;
    juce::int64 rf64DataLength = 0;
    if (rf64)
    {
        if (in.readInt() != fourCC ("ds64"))
            return Problem::none;
        const auto length = (std::uint32_t) in.readInt();
        const auto next = in.getPosition() + length + (length & 1);
        const auto riffLength64 = in.readInt64();
        end = riffLength64 >= 0 && riffLength64 <= span.end ? riffStart + riffLength64 : span.end;
        rf64DataLength = in.readInt64();
        in.setPosition (next);
    }
    end = std::min (end, span.end);

    // The reader takes a chunk whose head starts before the RIFF end, even where the head
    // or the chunk runs past it.
    while (in.getPosition() < end)
    {
        const auto type = in.readInt();
        const auto length = (std::uint32_t) in.readInt();
        const auto body = in.getPosition();
        const auto bodyLength = rf64 && type == fourCC ("data") ? rf64DataLength : (juce::int64) length;
        if (bodyLength < 0 || bodyLength > span.end - body)
            return Problem::promisesMoreThanItHolds;

        if (type == fourCC ("fmt "))
        {
            in.readShort(); // format tag
            const auto channels = (juce::int64) (std::uint16_t) in.readShort();
            const auto rate = (juce::int64) (std::uint32_t) in.readInt();
            const auto bytesPerSecond = (juce::int64) (std::uint32_t) in.readInt();
            in.readShort(); // block alignment
            const auto bits = (juce::int64) (std::uint16_t) in.readShort();

            // Past 64 bits the framework derives the frame size from the byte rate.
            const auto frameBytes = bits > 64 ? (rate > 0 ? bytesPerSecond / rate : 0) : channels * bits / 8;
            if (const auto problem = checkShape (channels, frameBytes); problem != Problem::none)
                return problem;
        }

        if (! in.setPosition (body + bodyLength + (bodyLength & 1)))
            break;
    }
    return Problem::none;
}

// The marker chunk: a count, then per marker an id (2 bytes), a position (4) and a Pascal
// string padded to an even length. The reader takes the count's word and reads that many
// markers, past the chunk's end if need be, byte by byte: up to 65,535 of them from a few
// bytes. Every marker counted must lie within the chunk.
bool aiffMarkersFit (juce::InputStream& in, juce::int64 chunkEnd)
{
    const auto count = (int) (std::uint16_t) in.readShortBigEndian();
    auto at = in.getPosition();
    for (int i = 0; i < count; ++i)
    {
        if (at + 7 > chunkEnd || ! in.setPosition (at + 6))
            return false;
        const auto text = (juce::int64) (std::uint8_t) in.readByte();
        at += 7 + text + ((text & 1) == 0 ? 1 : 0);
    }
    return count == 0 || at <= chunkEnd;
}

// The comment chunk: a count, then per comment a time (4 bytes), a marker id (2) and a text
// of a 16-bit length, padded to an even length; read as the markers are.
bool aiffCommentsFit (juce::InputStream& in, juce::int64 chunkEnd)
{
    const auto count = (int) (std::uint16_t) in.readShortBigEndian();
    auto at = in.getPosition();
    for (int i = 0; i < count; ++i)
    {
        if (at + 8 > chunkEnd || ! in.setPosition (at + 6))
            return false;
        const auto text = (juce::int64) (std::uint16_t) in.readShortBigEndian();
        at += 8 + text + (text & 1);
    }
    return count == 0 || at <= chunkEnd;
}

Problem checkAiff (juce::InputStream& in, Span span)
{
    const auto formLength = (std::uint32_t) in.readIntBigEndian();
    const auto end = std::min (in.getPosition() + (juce::int64) formLength, span.end);
    const auto kind = in.readInt();
    if (kind != fourCC ("AIFF") && kind != fourCC ("AIFC"))
        return Problem::none;

    // The sample data's length as the reader works it out: COMM sets it, SSND bounds it.
    // The reader takes a chunk whose head starts before the form's end, even where the
    // head or the chunk runs past it.
    juce::int64 frames = 0, frameBytes = 0, dataStart = -1;
    while (in.getPosition() < end)
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (std::uint32_t) in.readIntBigEndian();
        const auto body = in.getPosition();
        if (length > span.end - body)
            return Problem::promisesMoreThanItHolds;
        const auto chunkEnd = body + length;

        if (type == fourCC ("COMM"))
        {
            const auto channels = (juce::int64) (std::uint16_t) in.readShortBigEndian();
            frames = (juce::int64) (std::uint32_t) in.readIntBigEndian();
            const auto bits = (juce::int64) (std::uint16_t) in.readShortBigEndian();
            frameBytes = channels * bits / 8;
            if (const auto problem = checkShape (channels, frameBytes); problem != Problem::none)
                return problem;
            // Without a sound chunk the reader keeps this chunk's frame count and reads it
            // in steps of the frame size.
            if (frameBytes == 0)
                return Problem::emptyFrame;
        }
        else if (type == fourCC ("SSND"))
        {
            dataStart = body + 8 + (juce::int64) (std::uint32_t) in.readIntBigEndian();
            frames = frameBytes > 0 ? std::min (frames, length / frameBytes) : 0;
        }
        else if ((type == fourCC ("MARK") && ! aiffMarkersFit (in, chunkEnd))
                 || (type == fourCC ("COMT") && ! aiffCommentsFit (in, chunkEnd))
                 || (type == fourCC ("cate") && length < 4)) // the reader would take the rest of the file as tags
        {
            return Problem::metadataOverrunsChunk;
        }

        if (! in.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }

    if (dataStart >= 0 && frames * frameBytes > span.end - dataStart)
        return Problem::promisesMoreThanItHolds;
    return Problem::none;
}

//------------------------------------------------------------------------------
// FLAC: compressed, so the header's total length is checked against the frames themselves:
// an intact stream is a run of whole frames, each numbered where the one before ended,
// whose samples add up to the total. A frame's length is not stated; it ends where the
// CRC-16 over it closes.

std::uint8_t crc8 (const std::uint8_t* data, size_t size) noexcept
{
    std::uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

constexpr auto kCrc16Table = []
{
    std::array<std::uint16_t, 256> table {};
    for (unsigned i = 0; i < 256; ++i)
    {
        auto crc = (std::uint16_t) (i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
        table[i] = crc;
    }
    return table;
}();

struct FlacFrameHeader
{
    bool variable = false;     ///< numbered by sample rather than by frame
    juce::int64 number = 0;    ///< the frame's number, or its first sample's
    juce::int64 block = 0;     ///< samples per channel
    size_t bytes = 0;          ///< the header's length
};

// Whether a valid frame header starts at p (n bytes available).
bool readFlacFrameHeader (const std::uint8_t* p, size_t n, FlacFrameHeader& header) noexcept
{
    if (n < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return false;
    const bool variable = (p[1] & 1) != 0;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 15;
    const int channelCode = p[3] >> 4;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || (p[3] & 1) != 0)
        return false;

    // The frame or sample number, coded like UTF-8 (up to 36 bits).
    size_t pos = 4;
    int extra = 0;
    std::uint64_t number = p[pos];
    if (number < 0x80) extra = 0;
    else if ((number & 0xe0) == 0xc0) { extra = 1; number &= 0x1f; }
    else if ((number & 0xf0) == 0xe0) { extra = 2; number &= 0x0f; }
    else if ((number & 0xf8) == 0xf0) { extra = 3; number &= 0x07; }
    else if ((number & 0xfc) == 0xf8) { extra = 4; number &= 0x03; }
    else if ((number & 0xfe) == 0xfc) { extra = 5; number &= 0x01; }
    else if (number == 0xfe && variable) { extra = 6; number = 0; }
    else return false;
    ++pos;
    for (int i = 0; i < extra; ++i, ++pos)
    {
        if (pos >= n || (p[pos] & 0xc0) != 0x80)
            return false;
        number = (number << 6) | (p[pos] & 0x3f);
    }

    juce::int64 block = 0;
    if (blockCode == 1) block = 192;
    else if (blockCode <= 5) block = 576 << (blockCode - 2);
    else if (blockCode >= 8) block = 256 << (blockCode - 8);
    else
    {
        const size_t bytes = blockCode == 6 ? 1 : 2;
        if (pos + bytes > n)
            return false;
        block = (bytes == 1 ? p[pos] : (p[pos] << 8 | p[pos + 1])) + 1;
        pos += bytes;
    }
    pos += rateCode == 12 ? 1 : (rateCode >= 13 ? 2 : 0);

    if (pos >= n || crc8 (p, pos) != p[pos])
        return false;
    header = { variable, (juce::int64) number, block, pos + 1 };
    return true;
}

// A stream's bytes up to an end, read ahead in blocks for a walk from the start to the end.
class Lookahead
{
public:
    static constexpr size_t kBlockBytes = 1 << 20;

    Lookahead (juce::InputStream& s, juce::int64 e) : in (s), end (e) {}

    // The bytes from from on, as many as are read ahead (available): at least min (wanted,
    // kBlockBytes) unless the stream ends first.
    const std::uint8_t* at (juce::int64 from, size_t wanted, size_t& available)
    {
        const auto needed = std::min<juce::int64> ((juce::int64) std::min (wanted, kBlockBytes), end - from);
        if (from < start || from + needed > start + (juce::int64) count)
        {
            buffer.resize (kBlockBytes);
            start = from;
            count = 0;
            if (from < end && in.setPosition (from))
                count = (size_t) std::max (0, in.read (buffer.data(), (int) std::min<juce::int64> ((juce::int64) kBlockBytes, end - from)));
        }
        available = from - start < (juce::int64) count ? count - (size_t) (from - start) : 0;
        return buffer.data() + (from - start);
    }

private:
    juce::InputStream& in;
    juce::int64 end = 0;
    std::vector<std::uint8_t> buffer;
    juce::int64 start = 0;
    size_t count = 0;
};

// Whether the frames in frames hold exactly the samples the header states. Bytes after the last
// frame are left alone, as the decoder leaves them.
bool flacFramesHoldTheirTotal (juce::InputStream& in, Span frames, juce::int64 totalSamples)
{
    // A frame is at most 65536 samples of 8 channels of 32 bits, plus its headers.
    constexpr juce::int64 kLongestFrame = 65536 * 8 * 4 + 64;
    constexpr size_t kLongestHeader = 16;

    Lookahead bytes (in, frames.end);
    auto headerAt = [&bytes] (juce::int64 at, FlacFrameHeader& header)
    {
        size_t available = 0;
        const auto* p = bytes.at (at, kLongestHeader, available);
        return readFlacFrameHeader (p, available, header);
    };

    juce::int64 at = frames.start, held = 0, index = 0;
    while (held < totalSamples)
    {
        FlacFrameHeader frame;
        if (! headerAt (at, frame) || frame.number != (frame.variable ? held : index)
            || held + frame.block > totalSamples)
            return false;

        const bool last = held + frame.block == totalSamples;
        const auto limit = std::min (frames.end, at + kLongestFrame);
        std::uint16_t crc = 0;
        juce::int64 end = -1;
        for (auto i = at; end < 0 && i < limit;)
        {
            size_t available = 0;
            const auto* p = bytes.at (i, 1, available);
            available = (size_t) std::min<juce::int64> ((juce::int64) available, limit - i);
            if (available == 0)
                return false;

            size_t k = 0;
            for (; k < available; ++k)
            {
                crc = (std::uint16_t) ((crc << 8) ^ kCrc16Table[(crc >> 8) ^ p[k]]);
                // At least one byte of sample data and the two-byte footer after the header,
                // and then the next frame, unless this is the last.
                if (crc == 0 && i + (juce::int64) k + 1 - at >= (juce::int64) frame.bytes + 3)
                {
                    const auto next = i + (juce::int64) k + 1;
                    FlacFrameHeader following;
                    if (last
                        || (headerAt (next, following)
                            && following.number == (following.variable ? held + frame.block : index + 1)))
                    {
                        end = next;
                    }
                    ++k;
                    break; // the look-ahead may have moved
                }
            }
            i += (juce::int64) k;
        }
        if (end < 0)
            return false;

        held += frame.block;
        ++index;
        at = end;
    }
    return true;
}

// bulk reads the same bytes as in, where they need not be kept (see PinnedStream).
Problem checkFlac (juce::InputStream& in, juce::InputStream& bulk, Span span)
{
    // Metadata blocks: a header byte (last-block flag, type) and a 24-bit length each.
    juce::int64 totalSamples = 0;
    bool gotInfo = false, last = false;
    while (! last)
    {
        // Metadata that runs past the end leaves no frames to hold a stated total, and the
        // decoder would still take that total from the stream information.
        std::uint8_t header[4];
        if (in.getPosition() + 4 > span.end || in.read (header, 4) != 4)
            return gotInfo && totalSamples > 0 ? Problem::promisesMoreThanItHolds : Problem::none;
        last = (header[0] & 0x80) != 0;
        const auto length = (juce::int64) (header[1] << 16 | header[2] << 8 | header[3]);
        const auto body = in.getPosition();
        if (body + length > span.end)
            return gotInfo && totalSamples > 0 ? Problem::promisesMoreThanItHolds : Problem::none;

        if ((header[0] & 0x7f) == 0 && length >= 34)
        {
            // A stream has one stream information block; of several, the decoder could
            // take any one's total.
            if (gotInfo)
                return Problem::promisesMoreThanItHolds;
            std::uint8_t s[18];
            if (in.read (s, 18) != 18)
                return Problem::none;
            const auto channels = (juce::int64) ((s[12] >> 1) & 7) + 1;
            const auto bits = (juce::int64) (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            totalSamples = (juce::int64) (s[13] & 15) << 32
                              | (juce::int64) ((std::uint32_t) s[14] << 24 | (std::uint32_t) s[15] << 16
                                               | (std::uint32_t) s[16] << 8 | s[17]);
            if (const auto problem = checkShape (channels, channels * ((bits + 7) / 8)); problem != Problem::none)
                return problem;
            gotInfo = true;
        }
        if (! in.setPosition (body + length))
            return Problem::none;
    }

    // Without a total the reader counts the samples itself.
    if (! gotInfo || totalSamples == 0)
        return Problem::none;

    return flacFramesHoldTheirTotal (bulk, { in.getPosition(), span.end }, totalSamples) ? Problem::none
                                                                                 : Problem::promisesMoreThanItHolds;
}

// The formats whose headers are checked, by the name the framework's readers give.
struct Verdict
{
    Problem problem = Problem::none;
    const char* format = nullptr; // nullptr: none of ours
};

Verdict checkFrom (juce::InputStream& in, juce::InputStream& bulk, Span span)
{
    const auto id = in.readInt();
    if (id == fourCC ("RIFF") || id == fourCC ("RF64"))
        return { checkWav (in, span, id == fourCC ("RF64")), "WAV file" };
    if (id == fourCC ("FORM"))
        return { checkAiff (in, span), "AIFF file" };

    // FLAC, possibly behind an ID3v2 tag (ten bytes and a syncsafe size).
    if ((id & 0xffffff) == fourCC ("ID3\0") && in.setPosition (span.start + 6))
    {
        std::uint8_t size[4];
        if (in.read (size, 4) != 4)
            return {};
        const auto tagBytes = (juce::int64) ((size[0] & 0x7f) << 21 | (size[1] & 0x7f) << 14
                                             | (size[2] & 0x7f) << 7 | (size[3] & 0x7f));
        if (! in.setPosition (span.start + 10 + tagBytes) || in.readInt() != fourCC ("fLaC"))
            return {};
        return { checkFlac (in, bulk, span), "FLAC file" };
    }
    if (id == fourCC ("fLaC"))
        return { checkFlac (in, bulk, span), "FLAC file" };
    return {};
}

Verdict checkStream (juce::InputStream& stream, juce::InputStream& bulk)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    if (total < 0 || start < 0 || start >= total)
        return {};

    const auto verdict = checkFrom (stream, bulk, { start, total });
    stream.setPosition (start);
    return verdict;
}

// The masks for a file whose header passed as format; the stream is at the file's start.
std::vector<MetadataMask> masksFor (const char* format, juce::InputStream& in)
{
    if (std::strcmp (format, "WAV file") == 0)
        return wavMetadataMasks (in);
    if (std::strcmp (format, "AIFF file") == 0)
        return aiffMetadataMasks (in);
    return {};
}

// The reader for a stream whose header passed as format. It must be the reader for that
// format: the FLAC decoder, for one, hunts through any stream for something that looks like FLAC.
std::unique_ptr<juce::AudioFormatReader> readerFor (juce::AudioFormatManager& formats, const char* format,
                                                   std::unique_ptr<juce::InputStream> stream)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->getFormatName() != format || checkReaderShape (*reader) != Problem::none)
        return nullptr;
    return reader;
}

// A memory stream over bytes it owns, so that the reader made from it keeps them.
struct HeldBytes
{
    juce::MemoryBlock bytes;
};

class OwnedBytesStream final : private HeldBytes, public juce::MemoryInputStream
{
public:
    explicit OwnedBytesStream (juce::MemoryBlock b)
        : HeldBytes { std::move (b) }, juce::MemoryInputStream (bytes.getData(), bytes.getSize(), false)
    {
    }
};

} // namespace

AudioFileProblem checkReaderShape (const juce::AudioFormatReader& reader) noexcept
{
    return checkShape ((juce::int64) reader.numChannels,
                       (juce::int64) reader.numChannels * (((juce::int64) reader.bitsPerSample + 7) / 8));
}

AudioFileProblem checkAudioFileHeader (juce::InputStream& stream)
{
    return checkStream (stream, stream).problem;
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                              juce::int64 maxBytes)
{
    // A folder, device or pipe opens as a stream that never ends or never delivers, and
    // the FLAC reader waits on such a stream for ever. The reader's offsets are ints.
    auto opened = openRegularFile (file, std::min<juce::int64> (maxBytes, std::numeric_limits<int>::max()));
    if (opened == nullptr || opened->getTotalLength() <= 0)
        return nullptr;

    // Streamed rather than read whole; what the checks read is pinned, so that the reader
    // sees the header they passed even while something else writes the file.
    auto stream = std::make_unique<PinnedStream> (std::move (opened));
    const auto verdict = checkStream (*stream, stream->unpinned());
    if (verdict.format == nullptr || verdict.problem != Problem::none)
        return nullptr;
    auto masks = masksFor (verdict.format, *stream);
    if (stream->overflowed() || ! stream->setPosition (0))
        return nullptr;
    stream->stopPinning (std::move (masks));
    return readerFor (formats, verdict.format, std::move (stream));
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;

    juce::MemoryInputStream probe (data, size, false);
    const auto verdict = checkStream (probe, probe);
    if (verdict.format == nullptr || verdict.problem != Problem::none)
        return nullptr;

    const auto masks = masksFor (verdict.format, probe);
    if (masks.empty())
        return readerFor (formats, verdict.format, std::make_unique<juce::MemoryInputStream> (data, size, false));

    // Masked in a copy that the reader keeps; the caller's bytes stay as they are.
    juce::MemoryBlock bytes;
    try
    {
        bytes = juce::MemoryBlock (data, size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    applyMetadataMasks (masks, 0, static_cast<char*> (bytes.getData()), bytes.getSize());
    return readerFor (formats, verdict.format, std::make_unique<OwnedBytesStream> (std::move (bytes)));
}

bool samplesAreUsable (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* x = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (x[i]) <= kMaxAudioFileSample)) // false for NaN too
                return false;
    }
    return true;
}
