#include <gtest/gtest.h>

#include "convolution/PinnedStream.h"
#include "convolution/RegularFile.h"

#include <unistd.h>

#include <fstream>
#include <vector>

namespace
{
// Overwrites the file in place, as another program writing it would.
void overwrite (const juce::File& file, char fill, size_t count)
{
    std::fstream out (file.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> bytes (count, fill);
    out.write (bytes.data(), (std::streamsize) count);
}

std::vector<char> readAt (juce::InputStream& in, juce::int64 at, int count)
{
    std::vector<char> bytes ((size_t) count);
    in.setPosition (at);
    bytes.resize ((size_t) std::max (0, in.read (bytes.data(), count)));
    return bytes;
}
} // namespace

TEST (PinnedStream, WhatWasReadWhilePinningIsWhatIsReadAfter)
{
    const juce::TemporaryFile temporary;
    const auto file = temporary.getFile();
    const std::vector<char> original (8192, 'a');
    ASSERT_TRUE (file.replaceWithData (original.data(), original.size()));

    PinnedStream stream (openRegularFile (file, 1 << 20));
    ASSERT_EQ (readAt (stream, 0, 8), std::vector<char> (8, 'a'));
    ASSERT_EQ (readAt (stream, 5000, 4), std::vector<char> (4, 'a'));

    overwrite (file, 'b', 8192);
    stream.stopPinning ({ { 2, 2, nullptr }, { 6000, 4, "JUNK" } });
    const auto now = readAt (stream, 0, 8192);
    ASSERT_EQ (now.size(), 8192u);

    // The pages read while pinning keep their bytes; the rest is the file as it is now, and
    // the masks lie over both.
    for (size_t i = 0; i < now.size(); ++i)
    {
        const bool pinned = i < 1024 || (i >= 4096 && i < 5120);
        const char expected = (i == 2 || i == 3) ? '\0' : (i >= 6000 && i < 6004) ? "JUNK"[i - 6000] : pinned ? 'a' : 'b';
        ASSERT_EQ (now[i], expected) << i;
    }

    // A file cut short reads short, the pinned bytes past its new end included.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 3000), 0);
    EXPECT_EQ (readAt (stream, 0, 8192).size(), 3000u);
    EXPECT_TRUE (readAt (stream, 4096, 16).empty());
}

TEST (PinnedStream, KeepsNoMoreThanItsLimit)
{
    const juce::TemporaryFile temporary;
    const auto file = temporary.getFile();
    const std::vector<char> bytes ((size_t) PinnedStream::kMaxPinnedBytes + 4096, 'x');
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    PinnedStream stream (openRegularFile (file, 1 << 30));
    EXPECT_EQ (readAt (stream, 0, (int) PinnedStream::kMaxPinnedBytes).size(), (size_t) PinnedStream::kMaxPinnedBytes);
    EXPECT_FALSE (stream.overflowed());
    EXPECT_TRUE (readAt (stream, PinnedStream::kMaxPinnedBytes, 1).empty());
    EXPECT_TRUE (stream.overflowed());

    // Reads that need not be kept go to the file itself.
    EXPECT_EQ (readAt (stream.unpinned(), PinnedStream::kMaxPinnedBytes, 4096).size(), 4096u);
}
