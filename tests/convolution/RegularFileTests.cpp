/*
 * Runs the regular-file reader and opener against real files, links, a pipe and devices, most of
 * them made in a temporary folder. Both calls take a byte limit and must agree on what they
 * accept: one fills a memory block and returns an outcome, the other returns a stream or null. A
 * second test changes a file while its stream is open.
 */
#include <gtest/gtest.h>

#include "convolution/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct ScratchFolder
{
    // holder has to be declared before folder, which is initialised from it. The destructor body
    // deletes the folder while holder still exists.
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};
} // namespace

// Pipes, devices and links to them must be refused at once; a pipe without a writer
// would block open() for ever, and /dev/zero reports size 0 and never ends.
TEST (RegularFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    ScratchFolder scratch;
    const auto plain = scratch.folder.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("twelve bytes"));
    const auto empty = scratch.folder.getChildFile ("empty");
    ASSERT_TRUE (empty.create());
    const auto fifo = scratch.folder.getChildFile ("fifo");
    // Nothing ever opens the writing end, so a reader that blocks in open() would hang the test
    // here rather than fail it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto toZero = scratch.folder.getChildFile ("zero");
    ASSERT_EQ (::symlink ("/dev/zero", toZero.getFullPathName().toRawUTF8()), 0);
    const auto toPlain = scratch.folder.getChildFile ("link");
    ASSERT_EQ (::symlink (plain.getFullPathName().toRawUTF8(), toPlain.getFullPathName().toRawUTF8()), 0);

    const struct
    {
        juce::File file;
        juce::int64 limit;
        FileReadOutcome expected;
        // The limit is inclusive: 12 bytes pass a limit of 12 and exceed 11. Links are judged by
        // their target, and a missing file gets the same outcome as a device or a folder.
        size_t size;
    } cases[] = {
        { plain, 12, FileReadOutcome::read, 12 },
        { plain, 11, FileReadOutcome::tooLarge, 0 },
        { toPlain, 100, FileReadOutcome::read, 12 },
        { empty, 100, FileReadOutcome::read, 0 },
        { fifo, 100, FileReadOutcome::notRegularFile, 0 },
        { toZero, 1 << 20, FileReadOutcome::notRegularFile, 0 },
        { juce::File ("/dev/urandom"), 1 << 20, FileReadOutcome::notRegularFile, 0 },
        { scratch.folder, 100, FileReadOutcome::notRegularFile, 0 },
        { scratch.folder.getChildFile ("missing"), 100, FileReadOutcome::notRegularFile, 0 },
    };
    for (const auto& c : cases)
    {
        // The block starts with nine old bytes, so the size check proves that a refused file, or
        // an empty one, also clears it.
        juce::MemoryBlock bytes ("left over", 9);
        EXPECT_EQ (readRegularFile (c.file, c.limit, bytes), c.expected) << c.file.getFullPathName();
        EXPECT_EQ (bytes.getSize(), c.size) << c.file.getFullPathName();
        EXPECT_EQ (openRegularFile (c.file, c.limit) != nullptr, c.expected == FileReadOutcome::read) << c.file.getFullPathName();
    }
}

// A stream keeps the length the file had when it was opened, whatever the file does after.
TEST (RegularFile, AStreamEndsWhereTheFileEndedWhenOpened)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("growing");
    ASSERT_TRUE (file.replaceWithText ("twelve bytes"));
    const auto stream = openRegularFile (file, 100);
    ASSERT_NE (stream, nullptr);
    // The file grows from 12 to 26 bytes, still well under the limit of 100, so the length taken
    // at opening is what must stop the stream at 12.
    ASSERT_TRUE (file.appendText (" and some more"));

    EXPECT_EQ (stream->getTotalLength(), 12);
    EXPECT_EQ (stream->readEntireStreamAsString(), "twelve bytes");
    EXPECT_TRUE (stream->isExhausted());

    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 6), 0);
    // The stream is at its end after the first read, so it has to be rewound before the shortened
    // file can be seen.
    stream->setPosition (0);
    EXPECT_EQ (stream->readEntireStreamAsString(), "twelve"); // short, and no further
}
