#include <gtest/gtest.h>

#include "state/SafeFileWrite.h"
#include "support/FileSizeLimit.h"

#include <cstring>
#include <filesystem>
#include <linux/capability.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <map>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/xattr.h>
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

    // Every extended attribute of a file by name, its access control list among them.
    static std::map<std::string, std::string> attributesOf (const juce::File& file)
    {
        const auto* path = file.getFullPathName().toRawUTF8();
        std::map<std::string, std::string> attributes;
        char names[4096] {};
        const auto length = ::listxattr (path, names, sizeof names);
        EXPECT_GE (length, 0) << std::strerror (errno);
        for (ssize_t start = 0; start < length; start += (ssize_t) std::strlen (names + start) + 1)
        {
            char value[4096];
            const auto size = ::getxattr (path, names + start, value, sizeof value);
            EXPECT_GE (size, 0) << names + start;
            attributes[names + start] = std::string (value, (size_t) std::max (size, (ssize_t) 0));
        }
        return attributes;
    }

    static int setAttribute (const juce::File& file, const char* name, const std::string& value)
    {
        return ::setxattr (file.getFullPathName().toRawUTF8(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
    }
};

// An access control list as the system keeps it in system.posix_acl_access (or _default):
// a version, then (kind, permissions, id) entries in the order of their kinds and ids.
std::string accessList (std::initializer_list<posix_acl_xattr_entry> entries)
{
    const posix_acl_xattr_header header { POSIX_ACL_XATTR_VERSION };
    std::string bytes (reinterpret_cast<const char*> (&header), sizeof header);
    for (const auto& entry : entries)
        bytes.append (reinterpret_cast<const char*> (&entry), sizeof entry);
    return bytes;
}

constexpr __u32 kNoId = (__u32) ACL_UNDEFINED_ID;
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

// The reason names what really stands in the way: a file where the folder (or a folder
// above it) should be is not a missing folder.
TEST_F (WriteFixture, AFolderThatCannotTakeTheFileIsNamedWithItsRealCause)
{
    const auto inTheWay = folder.getChildFile ("Presets");
    ASSERT_TRUE (inTheWay.replaceWithText ("a file"));
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe").getFullPathName().toRawUTF8(), 0600), 0);
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    const struct
    {
        const char* file;
        juce::String reason;
    } cases[] = {
        { "Presets/a.halvorne", path ("Presets") + " is a file, not a folder" },
        { "Presets/deeper/a.halvorne", path ("Presets") + " is a file, not a folder" },
        { "Pipe/a.halvorne", path ("Pipe") + " is not a folder" },
        { "missing/deeper/a.halvorne", "the folder " + path ("missing/deeper") + " does not exist" },
    };
    for (const auto& c : cases)
    {
        const auto result = writeFileSafely (folder.getChildFile (c.file), std::string ("x"));
        EXPECT_EQ (result.outcome, FileWriteResult::failed) << c.file;
        EXPECT_EQ (result.error, c.reason) << c.file;
    }
    EXPECT_EQ (inTheWay.loadFileAsString(), "a file");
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

// The system follows 40 links in one lookup, those to folders on the way included, and
// refuses the 41st: a save goes through exactly the chains a later load can open.
TEST_F (WriteFixture, ALinkChainIsFollowedAsFarAsTheSystemFollowsIt)
{
    struct Case
    {
        int links;            // in the chain that starts at target
        bool throughFolders;  // the last one names the file as "here/here/Real.halvorne", "here" linking to "."
        bool saves;
    };
    for (const auto& c : { Case { 40, false, true }, Case { 41, false, false },
                           Case { 38, true, true }, Case { 39, true, false } })
    {
        const auto what = juce::String (c.links) + (c.throughFolders ? " and a folder link twice" : "");
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        const auto real = folder.getChildFile ("Real.halvorne");
        ASSERT_TRUE (real.replaceWithText ("old"));
        ASSERT_EQ (::symlink (".", folder.getChildFile ("here").getFullPathName().toRawUTF8()), 0);

        for (int link = 0; link < c.links; ++link)
        {
            const auto from = link == 0 ? target : folder.getChildFile ("Link" + juce::String (link));
            const auto to = link + 1 < c.links ? "Link" + juce::String (link + 1)
                                               : juce::String (c.throughFolders ? "here/here/" : "") + real.getFileName();
            ASSERT_EQ (::symlink (to.toRawUTF8(), from.getFullPathName().toRawUTF8()), 0);
        }
        ASSERT_EQ (::access (target.getFullPathName().toRawUTF8(), F_OK) == 0, c.saves) << what;   // the system's own verdict

        const auto result = writeFileSafely (target, std::string ("new"));
        EXPECT_EQ (result.ok(), c.saves) << what << ": " << result.error;
        EXPECT_EQ (real.loadFileAsString(), c.saves ? "new" : "old") << what;
        if (! c.saves)
            EXPECT_TRUE (result.error.contains ("symbolic links")) << result.error;
        EXPECT_EQ (filesInFolder(), c.links + 2) << what;   // the links, "here" and the file
    }
}

// The save writes a new file under the name: another hard link to the old one keeps the
// old contents.
TEST_F (WriteFixture, AnotherHardLinkKeepsTheOldContents)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto other = folder.getChildFile ("Other.halvorne");
    ASSERT_EQ (::link (target.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (writeFileSafely (target, std::string ("new")).ok());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (other.loadFileAsString(), "old");
    EXPECT_EQ (statOf (target).st_nlink, 1u);
    EXPECT_EQ (statOf (other).st_nlink, 1u);
}

// The new file keeps the old one's extended attributes and access control list (binary
// values and, for the superuser, the namespaces only it may set), and takes no list from
// the folder's default one that the old file did not have.
TEST_F (WriteFixture, ReplacingKeepsExtendedAttributesAndTheAccessList)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    if (setAttribute (target, "user.halvorne.origin", "factory") == ENOTSUP)
        GTEST_SKIP() << "the test folder's file system keeps no extended attributes";
    // Reading for a named user and read-write for a named group: the mask widens the mode's
    // group bits to read-write.
    const auto list = accessList ({ { ACL_USER_OBJ, ACL_READ | ACL_WRITE, kNoId },
                                    { ACL_USER, ACL_READ, 1234 },
                                    { ACL_GROUP_OBJ, ACL_READ, kNoId },
                                    { ACL_GROUP, ACL_READ | ACL_WRITE, 4321 },
                                    { ACL_MASK, ACL_READ | ACL_WRITE, kNoId },
                                    { ACL_OTHER, 0, kNoId } });
    if (setAttribute (target, "system.posix_acl_access", list) == ENOTSUP)
        GTEST_SKIP() << "the test folder's file system keeps no access control lists";
    ASSERT_EQ (setAttribute (target, "user.halvorne.blob", std::string ("\0\x01\xff\0", 4)), 0);
    if (::geteuid() == 0)
    {
        ASSERT_EQ (setAttribute (target, "trusted.halvorne", "kept"), 0);
        // Writing a file clears its capabilities: they must be given after the bytes.
        const vfs_cap_data capabilities { VFS_CAP_REVISION_2, { { 1u << CAP_NET_BIND_SERVICE, 0 }, { 0, 0 } } };
        ASSERT_EQ (setAttribute (target, "security.capability",
                                 std::string (reinterpret_cast<const char*> (&capabilities), XATTR_CAPS_SZ_2)), 0);
    }
    const auto old = attributesOf (target);
    const auto oldMode = statOf (target).st_mode & 07777;
    ASSERT_EQ (oldMode, 0660u);
    ASSERT_EQ (old.at ("system.posix_acl_access"), list);

    ASSERT_TRUE (writeFileSafely (target, std::string ("new")).ok());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (attributesOf (target), old);
    EXPECT_EQ (statOf (target).st_mode & 07777, oldMode);

    // A folder whose default list names a user: a new file there gets that list, but one
    // that replaces a file without a list must not.
    const auto defaults = accessList ({ { ACL_USER_OBJ, ACL_READ | ACL_WRITE | ACL_EXECUTE, kNoId },
                                        { ACL_USER, ACL_READ | ACL_WRITE, 1234 },
                                        { ACL_GROUP_OBJ, ACL_READ, kNoId },
                                        { ACL_MASK, ACL_READ | ACL_WRITE, kNoId },
                                        { ACL_OTHER, 0, kNoId } });
    ASSERT_EQ (setAttribute (folder, "system.posix_acl_default", defaults), 0);
    const auto plain = folder.getChildFile ("Plain.halvorne");
    ASSERT_TRUE (writeFileSafely (plain, std::string ("old")).ok());
    EXPECT_EQ (attributesOf (plain).count ("system.posix_acl_access"), 1u);
    ASSERT_EQ (::removexattr (plain.getFullPathName().toRawUTF8(), "system.posix_acl_access"), 0);
    ASSERT_EQ (::chmod (plain.getFullPathName().toRawUTF8(), 0644), 0);

    ASSERT_TRUE (writeFileSafely (plain, std::string ("new")).ok());
    EXPECT_EQ (attributesOf (plain).count ("system.posix_acl_access"), 0u);
    EXPECT_EQ (statOf (plain).st_mode & 07777, 0644u);
    EXPECT_EQ (filesInFolder(), 2);
}

// A file carrying attributes only the superuser may set (a label, capabilities, the
// integrity hash and signature of its contents) is saved by its unprivileged owner: the
// new file cannot hold those and goes without them, but keeps the user's own attributes,
// the access list and the mode. Saved by the superuser, it keeps them all but the hash and
// signature, which vouch for the old contents and only the kernel writes.
TEST_F (WriteFixture, AnAttributeTheNewFileCannotHoldIsDroppedAndTheSaveIsDone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file an attribute its owner cannot set";
    constexpr uid_t nobody = 65534;
    const vfs_cap_data capabilities { VFS_CAP_REVISION_2, { { 1u << CAP_NET_BIND_SERVICE, 0 }, { 0, 0 } } };
    const std::pair<const char*, std::string> onlyTheSuperuserSets[] = {
        { "security.halvorne", "labelled" },
        { "security.capability", std::string (reinterpret_cast<const char*> (&capabilities), XATTR_CAPS_SZ_2) },
        { "security.ima", std::string ("\x04\x04\x9f\x86\xd0\x81", 6) },
        { "security.evm", std::string ("\x02\x01\x23\x45", 4) },
        { "trusted.halvorne", "kept" },
    };

    for (const auto asOwner : { true, false })
    {
        const auto who = asOwner ? "saved by its owner" : "saved by the superuser";
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        ASSERT_TRUE (target.replaceWithText ("old"));
        // Before the attributes: a change of owner clears capabilities.
        for (const auto& file : { folder, target })
            ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
        if (setAttribute (target, "user.halvorne.origin", "factory") == ENOTSUP)
            GTEST_SKIP() << "the test folder's file system keeps no extended attributes";
        ASSERT_EQ (setAttribute (target, "system.posix_acl_access",
                                 accessList ({ { ACL_USER_OBJ, ACL_READ | ACL_WRITE, kNoId },
                                               { ACL_USER, ACL_READ, 1234 },
                                               { ACL_GROUP_OBJ, ACL_READ, kNoId },
                                               { ACL_MASK, ACL_READ, kNoId },
                                               { ACL_OTHER, 0, kNoId } })), 0);
        for (const auto& [name, value] : onlyTheSuperuserSets)
            if (const auto error = setAttribute (target, name, value))
                GTEST_SKIP() << "the test folder's file system refuses " << name << " to the superuser: " << std::strerror (error);

        const auto old = attributesOf (target);
        auto expected = old;
        for (const auto& [name, value] : onlyTheSuperuserSets)
            if (asOwner || std::strcmp (name, "security.ima") == 0 || std::strcmp (name, "security.evm") == 0)
                expected.erase (name);

        const auto code = runInChild ([&] {
            if (asOwner && (::setgid (nobody) != 0 || ::setuid (nobody) != 0))
                return 100;
            const auto result = writeFileSafely (target, std::string ("new"));
            if (! result.ok())
                std::fprintf (stderr, "%s: %s\n", who, result.error.toRawUTF8());
            return result.ok() ? 0 : 1;
        });
        EXPECT_EQ (code, 0) << who;
        EXPECT_EQ (target.loadFileAsString(), "new") << who;
        EXPECT_EQ (attributesOf (target), expected) << who;
        const auto info = statOf (target);
        EXPECT_EQ (info.st_mode & 07777, 0640u) << who;
        EXPECT_EQ (info.st_uid, nobody) << who;
        EXPECT_EQ (filesInFolder(), 1) << who;
    }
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
    const auto socketFile = folder.getChildFile ("Socket.halvorne");
    sockaddr_un address { AF_UNIX, {} };
    socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof address.sun_path);
    const auto listening = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (listening, reinterpret_cast<const sockaddr*> (&address), sizeof address), 0);

    for (const auto& other : { pipe, socketFile })
    {
        const auto kind = statOf (other).st_mode & S_IFMT;
        const auto result = writeFileSafely (other, std::string ("new"));
        EXPECT_EQ (result.outcome, FileWriteResult::failed) << other.getFileName();
        EXPECT_EQ (result.error, "it is not a regular file") << other.getFileName();
        EXPECT_EQ (statOf (other).st_mode & S_IFMT, kind) << other.getFileName();
    }
    ::close (listening);
    EXPECT_EQ (filesInFolder(), 3);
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
