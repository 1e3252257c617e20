#include "convolution/AudioFileChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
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

    while (in.getPosition() + 8 <= end)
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

Problem checkAiff (juce::InputStream& in, Span span)
{
    const auto formLength = (std::uint32_t) in.readIntBigEndian();
    const auto end = std::min (in.getPosition() + (juce::int64) formLength, span.end);
    const auto kind = in.readInt();
    if (kind != fourCC ("AIFF") && kind != fourCC ("AIFC"))
        return Problem::none;

    // The sample data's length as the reader works it out: COMM sets it, SSND bounds it.
    juce::int64 frames = 0, frameBytes = 0, dataStart = -1;
    while (in.getPosition() + 8 <= end)
    {
        const auto type = in.readInt();
        const auto length = (juce::int64) (std::uint32_t) in.readIntBigEndian();
        const auto body = in.getPosition();
        if (length > span.end - body)
            return Problem::promisesMoreThanItHolds;

        if (type == fourCC ("COMM"))
        {
            const auto channels = (juce::int64) (std::uint16_t) in.readShortBigEndian();
            frames = (juce::int64) (std::uint32_t) in.readIntBigEndian();
            const auto bits = (juce::int64) (std::uint16_t) in.readShortBigEndian();
            frameBytes = channels * bits / 8;
            if (const auto problem = checkShape (channels, frameBytes); problem != Problem::none)
                return problem;
        }
        else if (type == fourCC ("SSND"))
        {
            dataStart = body + 8 + (juce::int64) (std::uint32_t) in.readIntBigEndian();
            frames = frameBytes > 0 ? std::min (frames, length / frameBytes) : 0;
        }

        const auto chunkEnd = body + length;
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

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;
    const auto verdict = checkStream (*stream);
    if (verdict.format == nullptr || verdict.problem != Problem::none)
        return nullptr;

    // The reader must be the one for the format whose header passed: the FLAC decoder, for
    // one, hunts through any stream for something that looks like FLAC.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->getFormatName() != verdict.format || checkReaderShape (*reader) != Problem::none)
        return nullptr;
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    // A folder, device or pipe opens as a stream that never ends or never delivers, and
    // the FLAC reader waits on such a stream for ever.
    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error) || error)
        return nullptr;

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return nullptr;
    return createCheckedReader (formats, std::unique_ptr<juce::InputStream> (std::move (stream)));
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats,
                                                              const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    return createCheckedReader (formats, std::make_unique<juce::MemoryInputStream> (data, size, false));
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
