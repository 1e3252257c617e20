#include "state/SafeFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kTemporaryPrefix = ".saving-";
constexpr const char* kTemporarySuffix = ".tmp";

// A save writes its temporary file in well under a second; one untouched for this long
// was left by a save that was killed.
constexpr std::time_t kStaleTemporaryAgeSeconds = 600;

// As many links as the system itself follows in one lookup; it refuses the next one.
constexpr int kMostLinksFollowed = 40;

// Where the system keeps a file's access control list among its extended attributes.
constexpr const char* kAccessListAttribute = "system.posix_acl_access";

// Attributes that vouch for the old contents (a hash or signature of them) and that only
// the kernel writes: on the new bytes a copy would be false, and would make a system that
// appraises files refuse the file.
constexpr const char* kAttributesOfTheOldContents[] = { "security.ima", "security.evm" };

juce::String describe (int error)
{
    if (error == EFBIG || error == ENOSPC || error == EDQUOT)
        return "the disk is full or the file is too large (" + juce::String (std::strerror (error)) + ")";
    return juce::String (std::strerror (error));
}

FileWriteResult failure (const juce::String& why)
{
    return { FileWriteResult::failed, why };
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string joined (const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The framework's isDirectory takes every mode with the folder bit set, sockets and block
// devices among them.
bool isFolder (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// What stands where a folder should be, when it is something else.
juce::String notAFolder (const std::string& place, mode_t mode)
{
    return juce::String (place) + (S_ISREG (mode) ? " is a file, not a folder" : " is not a folder");
}

// Why the folder a file goes into cannot take it, in words that name the real cause: a file
// where the folder (or a folder above it) should be reads otherwise like a missing folder.
// Empty where the folder is there.
juce::String folderProblem (const std::string& folder)
{
    struct stat info {};
    if (::stat (folder.c_str(), &info) == 0)
        return S_ISDIR (info.st_mode) ? juce::String() : notAFolder (folder, info.st_mode);
    if (errno != ENOENT && errno != ENOTDIR)
        return "the folder cannot be reached (" + juce::String (std::strerror (errno)) + ")";

    // The nearest place on the way that exists tells a missing folder from a file standing
    // in for one.
    const auto missing = "the folder " + juce::String (folder) + " does not exist";
    for (auto place = parentOf (folder);; place = parentOf (place))
    {
        if (::stat (place.c_str(), &info) == 0)
            return S_ISDIR (info.st_mode) ? missing : notAFolder (place, info.st_mode);
        if (place == parentOf (place))
            return missing;
    }
}

// A replacing write goes to the file a symbolic link names, so that the link stays a link
// (a preset kept as a link into a synced folder stays in that folder). The path is kept as
// the links give it, never tidied: ".." after a linked folder means that folder's parent.
int followLinks (std::string& path)
{
    // The system counts the links in the folders on the way as well: a name it would not
    // open is not saved through either.
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0 && errno == ELOOP)
        return ELOOP;

    for (int followed = 0;; ++followed)
    {
        if (::lstat (path.c_str(), &info) != 0)
            return errno == ENOENT || errno == ENOTDIR ? 0 : errno;   // nothing there yet
        if (! S_ISLNK (info.st_mode))
            return 0;
        if (followed == kMostLinksFollowed)
            return ELOOP;

        char named[PATH_MAX];
        const auto length = ::readlink (path.c_str(), named, sizeof named);
        if (length < 0)
            return errno;
        if ((size_t) length == sizeof named)
            return ENAMETOOLONG;
        const std::string link (named, (size_t) length);
        path = link.front() == '/' ? link : joined (parentOf (path), link);
    }
}

// Judged by the permission bits: the superuser may write any file, but one its owner made
// read-only is still not meant to change.
bool isReadOnly (const std::string& path, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0)
        return true;
    return ::geteuid() != 0 && ::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool isTemporaryName (const char* name)
{
    const auto prefix = std::strlen (kTemporaryPrefix), suffix = std::strlen (kTemporarySuffix);
    const auto length = std::strlen (name);
    if (length <= prefix + suffix || length > prefix + 16 + suffix
        || std::strncmp (name, kTemporaryPrefix, prefix) != 0 || std::strcmp (name + length - suffix, kTemporarySuffix) != 0)
        return false;
    return std::all_of (name + prefix, name + length - suffix,
                        [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes what saves that were killed left in folder: files of our own temporary name that
// are old and that no running save holds (a save keeps its file locked until it has its
// final name, and keeps it fresh while it writes).
void removeStaleTemporaryFiles (const std::string& folder)
{
    auto* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return;

    const auto now = std::time (nullptr);
    while (const auto* entry = ::readdir (dir))
    {
        if (! isTemporaryName (entry->d_name))
            continue;
        const auto fd = ::openat (::dirfd (dir), entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && now - info.st_mtime >= kStaleTemporaryAgeSeconds
            && ::flock (fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat (::dirfd (dir), entry->d_name, 0);
        ::close (fd);
    }
    ::closedir (dir);
}

// A write may take fewer bytes than offered, or be interrupted: go on until all are in.
bool writeAll (int fd, const char* bytes, size_t size, int& error)
{
    while (size > 0)
    {
        const auto chunk = std::min (size, (size_t) 1 << 30);
        const auto written = ::write (fd, bytes, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

// Gives the finished temporary file the target's name without ever replacing a file
// there. renameat2 does it in one step; file systems without it still take a hard link.
int renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    if (::link (from, to) != 0)
        return errno;
    ::unlink (from);
    return 0;
}

// A short name of our own: the target's name may already use all the bytes a name can have.
// The file is locked at once, so that a save running beside this one leaves it alone.
int createTemporaryFile (const std::string& folder, int permissions, std::string& path)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto name = kTemporaryPrefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                        + kTemporarySuffix;
        path = joined (folder, name.toStdString());
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) permissions);
        if (fd >= 0)
            ::flock (fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

struct ExtendedAttribute
{
    std::string name, value;
};

bool describesTheOldContents (const char* name)
{
    return std::any_of (std::begin (kAttributesOfTheOldContents), std::end (kAttributesOfTheOldContents),
                        [name] (const char* other) { return std::strcmp (name, other) == 0; });
}

// The system namespace is where access control lists live (the POSIX one, and the forms of
// network file systems): one that is not kept could open the file to others, so it is kept
// or the save fails.
bool mustBeKept (const std::string& name)
{
    return name.rfind ("system.", 0) == 0;
}

// The errors that say this process, file or file system cannot hold an attribute (a
// namespace only the superuser may write, a label the policy will not let it set), not
// that anything went wrong with the save. Any other error fails it.
bool cannotBeHeld (int error)
{
    return error == EPERM || error == EACCES || error == ENOTSUP;
}

// Fills bytes by a call of the listxattr kind (size when given no room, else bytes read),
// again if the contents grew in between. Returns 0 or the error.
template <typename Read>
int readWhole (std::string& bytes, Read read)
{
    for (;;)
    {
        const auto size = read (nullptr, 0);
        if (size < 0)
            return errno;
        bytes.resize ((size_t) size);
        const auto got = read (bytes.data(), bytes.size());
        if (got >= 0)
        {
            bytes.resize ((size_t) got);
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// Every extended attribute of the file the process can see and may carry to the new file,
// its access control list among them. A file system that keeps none gives an empty list.
int readExtendedAttributes (const std::string& path, std::vector<ExtendedAttribute>& attributes)
{
    std::string names;
    if (const auto error = readWhole (names, [&] (char* into, size_t room) { return ::listxattr (path.c_str(), into, room); }))
        return error == ENOTSUP ? 0 : error;

    for (size_t start = 0; start < names.size();)
    {
        ExtendedAttribute attribute { names.c_str() + start, {} };   // each name ends in a zero
        start += attribute.name.size() + 1;
        const auto* name = attribute.name.c_str();
        if (describesTheOldContents (name))
            continue;
        if (const auto error = readWhole (attribute.value, [&] (char* into, size_t room) { return ::getxattr (path.c_str(), name, into, room); }))
        {
            // Removed since it was listed, or one the process may not read and so could not
            // have carried over either.
            if (error == ENODATA || (cannotBeHeld (error) && ! mustBeKept (attribute.name)))
                continue;
            return error;
        }
        attributes.push_back (std::move (attribute));
    }
    return 0;
}

juce::String attributeFailure (const std::string& name, int error)
{
    const auto what = name == kAccessListAttribute ? juce::String ("access control list")
                                                   : "extended attribute " + juce::String (name);
    return "the file's " + what + " cannot be kept (" + juce::String (std::strerror (error)) + ")";
}

// Gives the new file what the replaced one had: its owner where the process may set it,
// its extended attributes where it can hold them, its access control list and its mode.
// Returns why not, or nothing. Done once the bytes are in, since writing clears set-id
// bits and capabilities; the owner goes first, since changing it clears them as well; the
// mode last, to put back a set-group-id bit the list may clear (it sets the same mask the
// list held).
juce::String takeOverFileDetails (int fd, const struct stat& old, const std::vector<ExtendedAttribute>& attributes)
{
    if (::fchown (fd, old.st_uid, old.st_gid) != 0)
        (void) ::fchown (fd, (uid_t) -1, old.st_gid);

    bool hadAccessList = false;
    for (const auto& attribute : attributes)
    {
        const auto* name = attribute.name.c_str();
        hadAccessList = hadAccessList || attribute.name == kAccessListAttribute;
        // One the new file already holds (a security label the system gave it) is left as it
        // is, so that setting it needs no right the save does not need.
        std::string current;
        if (readWhole (current, [&] (char* into, size_t room) { return ::fgetxattr (fd, name, into, room); }) == 0
            && current == attribute.value)
            continue;
        if (::fsetxattr (fd, name, attribute.value.data(), attribute.value.size(), 0) == 0)
            continue;
        // One the new file cannot hold is dropped, as the system's own copying tools drop it:
        // the user's bytes matter more than an attribute only another user could set.
        const auto error = errno;
        if (mustBeKept (attribute.name) || ! cannotBeHeld (error))
            return attributeFailure (attribute.name, error);
    }
    // The folder's default list gives a new file one; the file it replaces had none.
    if (! hadAccessList && ::fremovexattr (fd, kAccessListAttribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        return attributeFailure (kAccessListAttribute, errno);

    if (::fchmod (fd, old.st_mode & 07777) != 0)
        return describe (errno);
    return {};
}
} // namespace

FileWriteResult writeFileSafely (const juce::File& target, const void* data, size_t size, FileWriteOptions options)
{
    auto path = target.getFullPathName().toStdString();
    if (target == juce::File() || isFolder (path))
        return failure ("it is not a file name");
    if (data == nullptr && size > 0)
        return failure ("there is nothing to write");

    // Only a replacing write follows a link: one that keeps must find nothing at all there.
    if (options.existing == ExistingFile::replace)
        if (const auto error = followLinks (path); error != 0)
            return failure (describe (error));

    const auto folder = parentOf (path);
    if (const auto problem = folderProblem (folder); problem.isNotEmpty())
        return failure (problem);
    if (options.existing == ExistingFile::keep && target.exists())
        return { FileWriteResult::targetExists, "the file already exists" };

    struct stat old {};
    const auto replacing = options.existing == ExistingFile::replace && ::stat (path.c_str(), &old) == 0;
    if (replacing && S_ISDIR (old.st_mode))
        return failure ("it is not a file name");
    if (replacing && ! S_ISREG (old.st_mode))
        return failure ("it is not a regular file");
    if (replacing && isReadOnly (path, old))
        return failure ("the file is read-only");

    std::vector<ExtendedAttribute> attributes;
    if (replacing)
        if (const auto error = readExtendedAttributes (path, attributes); error != 0)
            return failure ("the file's extended attributes cannot be read (" + juce::String (std::strerror (error)) + ")");

    removeStaleTemporaryFiles (folder);

    std::string temporaryPath;
    const auto fd = createTemporaryFile (folder, replacing ? 0600 : options.permissions, temporaryPath);
    if (fd < 0)
        return failure (describe (errno));

    int error = 0;
    auto complete = writeAll (fd, static_cast<const char*> (data), size, error);
    juce::String why;
    if (complete && replacing)
    {
        why = takeOverFileDetails (fd, old, attributes);
        complete = why.isEmpty();
    }
    struct stat written {};
    if (complete && ::fsync (fd) != 0)
    {
        error = errno;
        complete = false;
    }
    if (complete && ::fstat (fd, &written) != 0)
    {
        error = errno;
        complete = false;
    }
    // What the disk holds must be what we meant to write, not merely what the calls accepted.
    if (complete && written.st_size != (off_t) size)
    {
        error = EIO;
        complete = false;
    }
    if (::close (fd) != 0 && complete)
    {
        error = errno;
        complete = false;
    }

    if (complete)
    {
        if (options.existing == ExistingFile::replace)
            error = ::rename (temporaryPath.c_str(), path.c_str()) == 0 ? 0 : errno;
        else
            error = renameWithoutReplacing (temporaryPath.c_str(), path.c_str());

        if (error == 0)
        {
            // The new name is in the folder's entry; make that lasting too, as far as the
            // system lets us (the file itself is already on disk either way).
            const auto dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0)
            {
                ::fsync (dir);
                ::close (dir);
            }
            return { FileWriteResult::written, {} };
        }
    }

    ::unlink (temporaryPath.c_str());
    if (error == EEXIST && options.existing == ExistingFile::keep)
        return { FileWriteResult::targetExists, "the file already exists" };
    return failure (why.isNotEmpty() ? why : describe (error));
}

FileWriteResult writeFileSafely (const juce::File& target, const std::string& bytes, FileWriteOptions options)
{
    return writeFileSafely (target, bytes.data(), bytes.size(), options);
}
