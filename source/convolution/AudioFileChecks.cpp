#include "convolution/AudioFileChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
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
// FLAC: compressed, so the header's total length is checked against the last frame in the
// file: an intact stream ends with a whole frame whose last sample is the total's last.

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

struct FlacStreamInfo
{
    juce::int64 minBlock = 0, maxBlock = 0, totalSamples = 0;
};

// The first sample after the frame whose header starts at p (n bytes available), or -1
// when no valid frame header starts there. headerBytes receives the header's length.
juce::int64 flacFrameEnd (const std::uint8_t* p, size_t n, juce::int64 nominalBlock, size_t& headerBytes) noexcept
{
    if (n < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8)
        return -1;
    const bool variable = (p[1] & 1) != 0;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 15;
    const int channelCode = p[3] >> 4;
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || (p[3] & 1) != 0)
        return -1;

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
    else return -1;
    ++pos;
    for (int i = 0; i < extra; ++i, ++pos)
    {
        if (pos >= n || (p[pos] & 0xc0) != 0x80)
            return -1;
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
            return -1;
        block = (bytes == 1 ? p[pos] : (p[pos] << 8 | p[pos + 1])) + 1;
        pos += bytes;
    }
    pos += rateCode == 12 ? 1 : (rateCode >= 13 ? 2 : 0);

    if (pos >= n || crc8 (p, pos) != p[pos])
        return -1;
    headerBytes = pos + 1;

    const auto first = variable ? (juce::int64) number : (juce::int64) number * nominalBlock;
    return first + block;
}

// Whether the frame at p, whose header takes headerBytes, is whole within n bytes: a frame
// ends in the CRC-16 of everything before it, so the CRC over the frame and its footer is 0.
bool flacFrameComplete (const std::uint8_t* p, size_t n, size_t headerBytes) noexcept
{
    std::uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc = (std::uint16_t) (crc ^ (p[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
        // At least one byte of sample data and the two-byte footer after the header.
        if (crc == 0 && i + 1 >= headerBytes + 3)
            return true;
    }
    return false;
}

// Whether the stream ends in a whole frame whose last sample is the stream's last.
bool flacEndsWhereItClaims (juce::InputStream& in, Span frames, const FlacStreamInfo& info)
{
    // A frame is at most 65536 samples of 8 channels of 32 bits, plus its headers.
    constexpr juce::int64 kLongestFrame = 65536 * 8 * 4 + 64;
    const auto from = std::max (frames.start, frames.end - 2 * kLongestFrame);
    if (from >= frames.end || ! in.setPosition (from))
        return false;

    std::vector<std::uint8_t> tail ((size_t) (frames.end - from));
    if (in.read (tail.data(), (int) tail.size()) != (int) tail.size())
        return false;

    // Fixed-size streams number their frames; the last frame may be the short one.
    for (size_t i = tail.size(); i-- > 0;)
        if (tail[i] == 0xff)
            for (const auto nominal : { info.maxBlock, info.minBlock })
            {
                size_t headerBytes = 0;
                if (nominal > 0 && flacFrameEnd (tail.data() + i, tail.size() - i, nominal, headerBytes) == info.totalSamples
                    && flacFrameComplete (tail.data() + i, tail.size() - i, headerBytes))
                    return true;
            }
    return false;
}

Problem checkFlac (juce::InputStream& in, Span span)
{
    // Metadata blocks: a header byte (last-block flag, type) and a 24-bit length each.
    FlacStreamInfo info;
    bool gotInfo = false, last = false;
    while (! last && in.getPosition() + 4 <= span.end)
    {
        std::uint8_t header[4];
        if (in.read (header, 4) != 4)
            return Problem::none;
        last = (header[0] & 0x80) != 0;
        const auto length = (juce::int64) (header[1] << 16 | header[2] << 8 | header[3]);
        const auto body = in.getPosition();

        if ((header[0] & 0x7f) == 0 && length >= 34)
        {
            std::uint8_t s[18];
            if (in.read (s, 18) != 18)
                return Problem::none;
            info.minBlock = s[0] << 8 | s[1];
            info.maxBlock = s[2] << 8 | s[3];
            const auto channels = (juce::int64) ((s[12] >> 1) & 7) + 1;
            const auto bits = (juce::int64) (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            info.totalSamples = (juce::int64) (s[13] & 15) << 32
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
    if (! gotInfo || info.totalSamples == 0)
        return Problem::none;

    return flacEndsWhereItClaims (in, { in.getPosition(), span.end }, info) ? Problem::none
                                                                             : Problem::promisesMoreThanItHolds;
}

// The formats whose headers are checked, by the name the framework's readers give.
struct Verdict
{
    Problem problem = Problem::none;
    const char* format = nullptr; // nullptr: none of ours
};

Verdict checkFrom (juce::InputStream& in, Span span)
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
        return { checkFlac (in, span), "FLAC file" };
    }
    if (id == fourCC ("fLaC"))
        return { checkFlac (in, span), "FLAC file" };
    return {};
}

Verdict checkStream (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    if (total < 0 || start < 0 || start >= total)
        return {};

    const auto verdict = checkFrom (stream, { start, total });
    stream.setPosition (start);
    return verdict;
}

//------------------------------------------------------------------------------
// Metadata. We use none of the metadata the framework's readers collect, and some of it
// makes them crash or stall, so the reader sees it masked: a few bytes of the file, changed
// in a copy, that make the reader skip a chunk or find nothing in it.

struct Mask
{
    juce::int64 at = 0;         ///< offset in the file
    juce::int64 length = 0;     ///< bytes to change
    const char* with = nullptr; ///< what to write there, or nullptr for zeros
};

// The WAV reader parses every metadata chunk it knows: "iXML" and "axml" with its recursive
// XML parser (an entity or deep nesting overflows the stack), a "LIST" chunk's labels in a
// walk that never ends when the chunk's padding lies past the file's end, and the rest into
// strings. Each is renamed "JUNK", which it skips by its length like any chunk it does not know.

bool isWavMetadata (int type) noexcept
{
    constexpr int kMetadataChunks[] = { fourCC ("bext"), fourCC ("smpl"), fourCC ("inst"), fourCC ("INST"),
                                        fourCC ("cue "), fourCC ("axml"), fourCC ("iXML"), fourCC ("LIST"),
                                        fourCC ("acid"), fourCC ("Trkn") };
    return std::find (std::begin (kMetadataChunks), std::end (kMetadataChunks), type) != std::end (kMetadataChunks);
}

// The metadata chunks the reader would reach, found by walking the chunks exactly as it
// does. An empty chunk keeps its name: it holds nothing to parse, and the reader ends its
// walk at an empty chunk it does not know.
std::vector<Mask> wavMetadataMasks (juce::InputStream& in)
{
    std::vector<Mask> found;
    const auto first = in.readInt();
    const bool rf64 = first == fourCC ("RF64");
    std::uint64_t end = 0;
    if (rf64)
        in.skipNextBytes (4);
    else if (first == fourCC ("RIFF"))
    {
        const auto length = (std::uint64_t) (std::uint32_t) in.readInt();
        end = length + (std::uint64_t) in.getPosition();
    }
    else
        return found;

    const auto riffStart = in.getPosition();
    if (in.readInt() != fourCC ("WAVE"))
        return found;

    juce::int64 rf64DataLength = 0;
    if (rf64 && in.readInt() == fourCC ("ds64"))
    {
        const auto length = (std::uint32_t) in.readInt();
        if (length < 28)
            return found;
        const auto next = in.getPosition() + length + (length & 1);
        end = (std::uint64_t) in.readInt64() + (std::uint64_t) riffStart;
        rf64DataLength = in.readInt64();
        in.setPosition (next);
    }

    while ((std::uint64_t) in.getPosition() < end && ! in.isExhausted())
    {
        const auto at = in.getPosition();
        const auto type = in.readInt();
        const auto length = (std::uint32_t) in.readInt();
        auto next = in.getPosition() + length + (length & 1);

        if (type == fourCC ("data"))
        {
            if (rf64 && rf64DataLength > 0)
                next = in.getPosition() + rf64DataLength + (rf64DataLength & 1);
        }
        else if (isWavMetadata (type))
        {
            if (length > 0)
                found.push_back ({ at, 4, "JUNK" });
        }
        else if (type != fourCC ("fmt ") && next <= in.getPosition())
            break;

        in.setPosition (next);
    }
    return found;
}

// The AIFF reader reads a marker or comment chunk's entries one by one into its metadata
// (over a second for half a megabyte of markers), and for every tag it finds in a category
// chunk it copies the rest of the chunk, a cost that grows with the square of the chunk's
// length. The counts are set to zero and the tags blanked; the chunks stay where they are,
// so the reader walks the same chunks as before. checkAiff has made sure that every count
// lies within its chunk, so that zeroing one changes nothing outside it.
std::vector<Mask> aiffMetadataMasks (juce::InputStream& in)
{
    std::vector<Mask> found;
    if (in.readInt() != fourCC ("FORM"))
        return found;
    const auto formLength = in.readIntBigEndian(); // signed, as the reader takes it
    const auto end = in.getPosition() + formLength;
    in.skipNextBytes (4);

    // Every chunk the reader could reach: it stops at some, which only makes these more.
    while (in.getPosition() < end && ! in.isExhausted())
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (std::uint32_t) in.readIntBigEndian();
        const auto body = in.getPosition();
        if ((type == fourCC ("MARK") || type == fourCC ("COMT")) && length >= 2)
            found.push_back ({ body, 2, nullptr });
        else if (type == fourCC ("cate") && length > 4)
            found.push_back ({ body + 4, length - 4, nullptr });

        const auto chunkEnd = body + length;
        in.setPosition (chunkEnd + (chunkEnd & 1));
    }
    return found;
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

// The reader for file bytes that pass the header checks, seeing their metadata masked. The
// bytes are used in place when nothing is masked; otherwise owned holds them (and is
// patched), or, when owned is null, they are copied.
std::unique_ptr<juce::AudioFormatReader> readerForBytes (juce::AudioFormatManager& formats, const void* data,
                                                         std::size_t size, juce::MemoryBlock* owned)
{
    juce::MemoryInputStream probe (data, size, false);
    const auto verdict = checkStream (probe);
    if (verdict.format == nullptr || verdict.problem != Problem::none)
        return nullptr;

    const auto masks = std::strcmp (verdict.format, "WAV file") == 0    ? wavMetadataMasks (probe)
                     : std::strcmp (verdict.format, "AIFF file") == 0 ? aiffMetadataMasks (probe)
                                                                      : std::vector<Mask> {};
    std::unique_ptr<juce::InputStream> stream;
    if (masks.empty() && owned == nullptr)
        stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    else
    {
        juce::MemoryBlock bytes;
        try
        {
            bytes = owned != nullptr ? std::move (*owned) : juce::MemoryBlock (data, size);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        for (const auto& mask : masks)
        {
            // Within the file: a chunk's body may be cut short by its end.
            const auto length = std::min (mask.length, (juce::int64) bytes.getSize() - mask.at);
            if (length <= 0)
                continue;
            if (mask.with != nullptr)
                std::memcpy (bytes.begin() + mask.at, mask.with, (size_t) length);
            else
                std::memset (bytes.begin() + mask.at, 0, (size_t) length);
        }
        stream = std::make_unique<OwnedBytesStream> (std::move (bytes));
    }

    // The reader must be the one for the format whose header passed: the FLAC decoder, for
    // one, hunts through any stream for something that looks like FLAC.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->getFormatName() != verdict.format || checkReaderShape (*reader) != Problem::none)
        return nullptr;
    return reader;
}

} // namespace

AudioFileProblem checkReaderShape (const juce::AudioFormatReader& reader) noexcept
{
    return checkShape ((juce::int64) reader.numChannels,
                       (juce::int64) reader.numChannels * (((juce::int64) reader.bitsPerSample + 7) / 8));
}

AudioFileProblem checkAudioFileHeader (juce::InputStream& stream)
{
    return checkStream (stream).problem;
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                              juce::int64 maxBytes)
{
    // A folder, device or pipe opens as a stream that never ends or never delivers, and
    // the FLAC reader waits on such a stream for ever.
    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error) || error)
        return nullptr;

    // The file is read once, so that the checks and the reader see the same bytes even
    // while something else writes it.
    juce::FileInputStream in (file);
    const auto total = in.getTotalLength();
    if (! in.openedOk() || total <= 0 || total > maxBytes || total > std::numeric_limits<int>::max())
        return nullptr;

    juce::MemoryBlock bytes;
    try
    {
        bytes.setSize ((size_t) total);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    const auto got = in.read (bytes.getData(), (int) total);
    if (got <= 0)
        return nullptr;
    bytes.setSize ((size_t) got);
    return readerForBytes (formats, bytes.getData(), bytes.getSize(), &bytes);
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    return readerForBytes (formats, data, size, nullptr);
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
