/*
 * Serves reads through a map of 1024-byte pages while pinning, then directly from the source with
 * those pages copied over the result. Both paths work at the stream's own position, so the source
 * is repositioned before each access and may be moved by others in between. The length is taken
 * once at construction and bounds every later read.
 */
#include "convolution/PinnedStream.h"

#include <algorithm>
#include <cstring>
#include <new>

// A negative length becomes 0, so such a stream reads as empty.
PinnedStream::PinnedStream (std::unique_ptr<juce::InputStream> s)
    : source (std::move (s)), length (std::max<juce::int64> (0, source->getTotalLength()))
{
}

void PinnedStream::stopPinning (std::vector<MetadataMask> m)
{
    pinning = false;
    masks = std::move (m);
}

bool PinnedStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return true;
}

int PinnedStream::read (void* destination, int maxBytes)
{
    const auto wanted = (int) std::max<juce::int64> (0, std::min<juce::int64> (maxBytes, length - position));
    if (wanted == 0 || overflow)
        return 0;

    auto* out = static_cast<char*> (destination);
    const auto got = pinning ? readPinning (out, wanted) : readPinned (out, wanted);
    // The masks are placed by file offset, so this must run before position advances.
    applyMetadataMasks (masks, position, out, (size_t) got);
    position += got;
    return got;
}

// The page of the file with this index, read from the file the first time it is asked
// for; nullptr once more would be kept than allowed.
const std::vector<char>* PinnedStream::page (juce::int64 index)
{
    if (const auto found = pages.find (index); found != pages.end())
        return &found->second;
    // A short page is charged in full, so at most 4096 pages fit in the 4 MiB.
    if (keptBytes + kPageBytes > kMaxPinnedBytes)
        return overflow = true, nullptr;

    try
    {
        std::vector<char> bytes ((size_t) kPageBytes);
        source->setPosition (index * kPageBytes);
        // A short or failed read is kept at its shorter size, and later reads while pinning stop
        // there even if the file grows.
        bytes.resize ((size_t) std::max (0, source->read (bytes.data(), (int) kPageBytes)));
        keptBytes += kPageBytes;
        return &pages.emplace (index, std::move (bytes)).first->second;
    }
    catch (const std::bad_alloc&)
    {
        return overflow = true, nullptr;
    }
}

int PinnedStream::readPinning (char* out, int wanted)
{
    int got = 0;
    while (got < wanted)
    {
        const auto at = position + got;
        const auto* kept = page (at / kPageBytes);
        const auto offset = at % kPageBytes;
        if (kept == nullptr || offset >= (juce::int64) kept->size())
            break; // too much kept, or the file ends here now
        const auto take = (int) std::min<juce::int64> (wanted - got, (juce::int64) kept->size() - offset);
        std::memcpy (out + got, kept->data() + offset, (size_t) take);
        got += take;
    }
    return got;
}

int PinnedStream::readPinned (char* out, int wanted)
{
    source->setPosition (position);
    const auto got = std::max (0, source->read (out, wanted));

    // The kept pages over what the file holds now.
    const auto end = position + got;
    // For example, 1000 bytes read at 1500 end at 2500: page 1, if kept and full, replaces 1500 to
    // 2047, and page 2 replaces 2048 to 2499.
    for (auto kept = pages.lower_bound (position / kPageBytes); kept != pages.end() && kept->first * kPageBytes < end; ++kept)
    {
        const auto pageStart = kept->first * kPageBytes;
        const auto from = std::max (position, pageStart);
        const auto to = std::min (end, pageStart + (juce::int64) kept->second.size());
        if (from < to)
            std::memcpy (out + (from - position), kept->second.data() + (from - pageStart), (size_t) (to - from));
    }
    return got;
}
