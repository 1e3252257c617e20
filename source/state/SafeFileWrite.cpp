#include "state/SafeFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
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
int createTemporaryFile (const juce::File& folder, int permissions, juce::String& path)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        path = folder.getChildFile (".saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                    + ".tmp").getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) permissions);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

FileWriteResult writeFileSafely (const juce::File& target, const void* data, size_t size, FileWriteOptions options)
{
    if (target == juce::File() || target.isDirectory())
        return failure ("it is not a file name");
    if (data == nullptr && size > 0)
        return failure ("there is nothing to write");

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return failure ("the folder does not exist");
    if (options.existing == ExistingFile::keep && target.exists())
        return { FileWriteResult::targetExists, "the file already exists" };

    juce::String temporaryPath;
    const auto fd = createTemporaryFile (folder, options.permissions, temporaryPath);
    if (fd < 0)
        return failure (describe (errno));

    int error = 0;
    struct stat written {};
    auto complete = writeAll (fd, static_cast<const char*> (data), size, error);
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
        const auto* from = temporaryPath.toRawUTF8();
        const auto* to = target.getFullPathName().toRawUTF8();
        if (options.existing == ExistingFile::replace)
            error = ::rename (from, to) == 0 ? 0 : errno;
        else
            error = renameWithoutReplacing (from, to);

        if (error == 0)
        {
            // The new name is in the folder's entry; make that lasting too, as far as the
            // system lets us (the file itself is already on disk either way).
            const auto dir = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0)
            {
                ::fsync (dir);
                ::close (dir);
            }
            return { FileWriteResult::written, {} };
        }
    }

    ::unlink (temporaryPath.toRawUTF8());
    if (error == EEXIST && options.existing == ExistingFile::keep)
        return { FileWriteResult::targetExists, "the file already exists" };
    return failure (describe (error));
}

FileWriteResult writeFileSafely (const juce::File& target, const std::string& bytes, FileWriteOptions options)
{
    return writeFileSafely (target, bytes.data(), bytes.size(), options);
}
