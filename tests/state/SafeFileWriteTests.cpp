#include <gtest/gtest.h>

#include "state/SafeFileWrite.h"
#include "support/FileSizeLimit.h"

#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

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
    int filesInFolder() const { return filesIn (folder); }

    static int filesIn (const juce::File& place)
    {
        const std::filesystem::path path (place.getFullPathName().toStdString());
        return (int) std::distance (std::filesystem::directory_iterator (path), std::filesystem::directory_iterator());
    }

    static struct stat statOf (const juce::File& file, bool followLink = true)
    {
        struct stat info {};
        const auto* path = file.getFullPathName().toRawUTF8();
        EXPECT_EQ (followLink ? ::stat (path, &info) : ::lstat (path, &info), 0) << path;
        return info;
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

// A preset kept as a link into another folder: the file the link names takes the new
// contents, the link stays a link, and no temporary file stays in either folder.
TEST_F (WriteFixture, ReplacingThroughALinkWritesTheFileItNames)
{
    const auto synced = folder.getChildFile ("synced");
    ASSERT_TRUE (synced.createDirectory());
    const auto real = synced.getChildFile ("Real.halvorne");
    const auto middle = folder.getChildFile ("Middle.halvorne");
    // "jump/.." is synced, not folder: the path must go as the links lead, never tidied.
    ASSERT_TRUE (synced.getChildFile ("deep").createDirectory());
    ASSERT_EQ (::symlink ("synced/deep", folder.getChildFile ("jump").getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        const char* what;
        std::string linkText;   // what target links to
        bool chained;           // target links to middle, which holds the link text
    };
    const Case cases[] = {
        { "relative", "synced/Real.halvorne", false },
        { "absolute", real.getFullPathName().toStdString(), false },
        { "back out of a linked folder", "jump/../Real.halvorne", false },
        { "a link to a link", "synced/Real.halvorne", true },
        { "a link to nothing yet", "synced/Real.halvorne", false },
    };
    for (const auto& c : cases)
    {
        target.deleteFile();
        middle.deleteFile();
        real.deleteFile();
        if (std::string (c.what) != "a link to nothing yet")
            ASSERT_TRUE (real.replaceWithText ("old"));
        const auto* linkFrom = (c.chained ? middle : target).getFullPathName().toRawUTF8();
        ASSERT_EQ (::symlink (c.linkText.c_str(), linkFrom), 0) << c.what;
        if (c.chained)
            ASSERT_EQ (::symlink ("Middle.halvorne", target.getFullPathName().toRawUTF8()), 0);

        ASSERT_TRUE (writeFileSafely (target, std::string ("new")).ok()) << c.what;
        EXPECT_EQ (real.loadFileAsString(), "new") << c.what;
        EXPECT_TRUE (S_ISLNK (statOf (target, false).st_mode)) << c.what;
        EXPECT_EQ (filesInFolder(), c.chained ? 4 : 3) << c.what;   // the links and the synced folder
        EXPECT_EQ (filesIn (synced), 2) << c.what;
    }

    // A new name never follows a link that is in its place.
    target.deleteFile();
    ASSERT_EQ (::symlink ("synced/Elsewhere.halvorne", target.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (writeFileSafely (target, std::string ("new"), { ExistingFile::keep }).outcome, FileWriteResult::targetExists);
    EXPECT_FALSE (synced.getChildFile ("Elsewhere.halvorne").exists());
}

// The new file takes the old one's mode (never the default one) and, where the process may
// set it, its owner.
TEST_F (WriteFixture, ReplacingKeepsTheModeAndTheOwner)
{
    for (const mode_t mode : { 0600, 0640, 0664, 0200 })
    {
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        const auto ownedBySomeoneElse = ::geteuid() == 0;
        if (ownedBySomeoneElse)
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 4321, 8765), 0);

        ASSERT_TRUE (writeFileSafely (target, std::string ("new")).ok()) << std::oct << mode;
        const auto info = statOf (target);
        EXPECT_EQ (info.st_mode & 07777, mode) << std::oct << mode;
        if (ownedBySomeoneElse)
        {
            EXPECT_EQ (info.st_uid, 4321u);
            EXPECT_EQ (info.st_gid, 8765u);
        }
        target.deleteFile();
    }

    // A new file still takes the mode asked for.
    ASSERT_TRUE (writeFileSafely (target, std::string ("new"), { ExistingFile::replace, 0600 }).ok());
    EXPECT_EQ (statOf (target).st_mode & 0777, 0600u);
}

// A file made read-only stays as it is, even for a process that could write it anyway
// (the tests may well run as the superuser); so does anything that is not a plain file.
TEST_F (WriteFixture, AReadOnlyFileOrOneThatIsNoPlainFileIsRefused)
{
    ASSERT_TRUE (target.replaceWithText ("precious"));
    for (const mode_t mode : { 0444, 0400, 0555, 0000 })
    {
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        const auto result = writeFileSafely (target, std::string ("new"));
        EXPECT_EQ (result.outcome, FileWriteResult::failed) << std::oct << mode;
        EXPECT_TRUE (result.error.contains ("read-only")) << result.error;
        EXPECT_EQ (statOf (target).st_mode & 07777, mode);
    }
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (target.loadFileAsString(), "precious");

    const auto pipe = folder.getChildFile ("Pipe.halvorne");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (writeFileSafely (pipe, std::string ("new")).outcome, FileWriteResult::failed);
    EXPECT_TRUE (S_ISFIFO (statOf (pipe).st_mode));
    EXPECT_EQ (filesInFolder(), 2);
}

// A save that was killed leaves its temporary file; the next save into that folder removes
// such files, but only ones of exactly that name that are old and held by no running save.
TEST_F (WriteFixture, TemporaryFilesThatKilledSavesLeftAreRemoved)
{
    const auto make = [this] (const char* name, bool old) {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("partial"));
        if (old)
        {
            const timeval hourAgo[2] = { { ::time (nullptr) - 3600, 0 }, { ::time (nullptr) - 3600, 0 } };
            EXPECT_EQ (::utimes (file.getFullPathName().toRawUTF8(), hourAgo), 0);
        }
        return file;
    };
    const auto stale = make (".saving-0123456789abcdef.tmp", true);
    const auto staleShort = make (".saving-3.tmp", true);
    const juce::File kept[] = {
        make (".saving-1f.tmp", false),              // a save running now
        make (".saving-2e.tmp", true),               // held: see below
        make (".saving-xyz.tmp", true),              // not our pattern
        make (".saving-4d.tmp.bak", true),
        make ("saving-5c.tmp", true),
        make (".saving-0123456789abcdef0.tmp", true),
        make (".saving-6B.tmp", true),
    };
    const auto held = ::open (kept[1].getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (held, 0);
    ASSERT_EQ (::flock (held, LOCK_EX), 0);

    ASSERT_TRUE (writeFileSafely (target, std::string ("whole")).ok());
    ::close (held);

    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleShort.exists());
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
    EXPECT_EQ (target.loadFileAsString(), "whole");
}
