#include "convolution/AudioMetadataMasks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
constexpr int fourCC (const char (&name)[5]) noexcept
{
    // The framework reads chunk names as little-endian ints.
    return (int) ((std::uint32_t) (unsigned char) name[0] | ((std::uint32_t) (unsigned char) name[1] << 8)
                  | ((std::uint32_t) (unsigned char) name[2] << 16) | ((std::uint32_t) (unsigned char) name[3] << 24));
}

// The WAV reader parses every metadata chunk it knows: "iXML" and "axml" with its recursive
// XML parser (an entity or deep nesting overflows the stack), a "LIST" chunk's labels in a
// walk that never ends when the chunk's padding lies past the file's end, and the rest into
// strings.
bool isWavMetadata (int type) noexcept
{
    constexpr int kMetadataChunks[] = { fourCC ("bext"), fourCC ("smpl"), fourCC ("inst"), fourCC ("INST"),
                                        fourCC ("cue "), fourCC ("axml"), fourCC ("iXML"), fourCC ("LIST"),
                                        fourCC ("acid"), fourCC ("Trkn") };
    return std::find (std::begin (kMetadataChunks), std::end (kMetadataChunks), type) != std::end (kMetadataChunks);
}
} // namespace

// The metadata chunks the reader would reach, found by walking the chunks exactly as it
// does. An empty chunk keeps its name: it holds nothing to parse, and the reader ends its
// walk at an empty chunk it does not know.
std::vector<MetadataMask> wavMetadataMasks (juce::InputStream& in)
{
    std::vector<MetadataMask> found;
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
// so the reader walks the same chunks as before. The header checks have made sure that
// every count lies within its chunk, so that zeroing one changes nothing outside it.
std::vector<MetadataMask> aiffMetadataMasks (juce::InputStream& in)
{
    std::vector<MetadataMask> found;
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

void applyMetadataMasks (const std::vector<MetadataMask>& masks, juce::int64 start, char* bytes, size_t size) noexcept
{
    // The masks lie in file order, so the first one that ends past start is found by halving.
    const auto end = start + (juce::int64) size;
    auto first = std::partition_point (masks.begin(), masks.end(),
                                       [start] (const MetadataMask& m) { return m.at + m.length <= start; });
    for (auto mask = first; mask != masks.end() && mask->at < end; ++mask)
    {
        const auto from = std::max (mask->at, start);
        const auto to = std::min (mask->at + mask->length, end);
        if (from >= to)
            continue;
        if (mask->with != nullptr)
            std::memcpy (bytes + (from - start), mask->with + (from - mask->at), (size_t) (to - from));
        else
            std::memset (bytes + (from - start), 0, (size_t) (to - from));
    }
}
