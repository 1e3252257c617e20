#include <gtest/gtest.h>

#include "state/SafeFileWrite.h"
#include "support/FileSizeLimit.h"

#include <filesystem>
#include <sys/stat.h>

namespace
{
struct WriteFixture : ::testing::Test
{
    juce::TemporaryFile scratch { "writes" };
    juce::File folder = scratch.getFile();
    juce::File target = folder.getChildFile ("Keep.halvorne");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::MemoryBlock bytes (size_t size, int seed) const
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);
        return block;
    }

    juce::MemoryBlock onDisk() const
    {
        juce::MemoryBlock block;
        target.loadFileAsData (block);
        return block;
    }

    // Hidden ones included: that is where a temporary file would be.
    int filesInFolder() const
    {
        const std::filesystem::path path (folder.getFullPathName().toStdString());
        return (int) std::distance (std::filesystem::directory_iterator (path), std::filesystem::directory_iterator());
    }
};
} // namespace

TEST_F (WriteFixture, WritesANewFileAndReplacesAnOldOneWhole)
{
    const auto first = bytes (70000, 1);
    ASSERT_TRUE (writeFileSafely (target, first.getData(), first.getSize()).ok());
    EXPECT_EQ (onDisk(), first);

    const auto second = bytes (10, 2);
    ASSERT_TRUE (writeFileSafely (target, second.getData(), second.getSize()).ok());
    EXPECT_EQ (onDisk(), second);
    EXPECT_EQ (filesInFolder(), 1);   // no temporary file is left behind
}

TEST_F (WriteFixture, KeepModeNeverReplacesAFile)
{
    ASSERT_TRUE (target.replaceWithText ("precious"));
    const auto result = writeFileSafely (target, std::string ("new"), { ExistingFile::keep });
    EXPECT_EQ (result.outcome, FileWriteResult::targetExists);
    EXPECT_EQ (target.loadFileAsString(), "precious");

    const auto fresh = folder.getChildFile ("Fresh.trashinfo");
    EXPECT_TRUE (writeFileSafely (fresh, std::string ("new"), { ExistingFile::keep, 0600 }).ok());
    EXPECT_EQ (fresh.loadFileAsString(), "new");
    struct stat info {};
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (filesInFolder(), 2);
}

TEST_F (WriteFixture, PlacesThatCannotHoldTheFileFailWithAReason)
{
    for (const auto& place : { folder.getChildFile ("missing folder/a.halvorne"), folder, juce::File() })
    {
        const auto result = writeFileSafely (place, std::string ("x"));
        EXPECT_EQ (result.outcome, FileWriteResult::failed) << place.getFullPathName();
        EXPECT_TRUE (result.error.isNotEmpty()) << place.getFullPathName();
    }
}

// A full disk, with the limit met before the first byte and in the middle of the data:
// the old file stays byte for byte, no temporary file stays, and the caller hears of it.
TEST_F (WriteFixture, AWriteThatDoesNotFitLeavesTheOldFileByteForByte)
{
    const auto old = bytes (300000, 3);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
    const auto replacement = bytes (200000, 4);

    for (const rlim_t limit : { (rlim_t) 0, (rlim_t) 4096, (rlim_t) 199999 })
    {
        const auto code = runWithFileSizeLimit (limit, [&] {
            const auto result = writeFileSafely (target, replacement.getData(), replacement.getSize());
            return result.outcome == FileWriteResult::failed && result.error.contains ("full") ? 0 : 1;
        });
        EXPECT_EQ (code, 0) << limit;
        EXPECT_EQ (onDisk(), old) << limit;
        EXPECT_EQ (filesInFolder(), 1) << limit;
    }
}
