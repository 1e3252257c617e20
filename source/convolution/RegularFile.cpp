#include "convolution/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>

namespace
{

/** Closes a descriptor when it goes out of scope. */
struct ScopedDescriptor
{
    int fd = -1;
    ~ScopedDescriptor() { if (fd >= 0) ::close (fd); }
};

} // namespace

FileReadOutcome readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (maxBytes < 0 || maxBytes >= (juce::int64) std::numeric_limits<int>::max())
        return FileReadOutcome::unreadable;

    // Non-blocking, so that a pipe without a writer cannot hold open(); the type is then
    // judged on the descriptor itself, so the file cannot be swapped after the check.
    ScopedDescriptor in { ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    if (in.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileReadOutcome::notRegularFile : FileReadOutcome::unreadable;

    struct stat info {};
    if (::fstat (in.fd, &info) != 0)
        return FileReadOutcome::unreadable;
    if (! S_ISREG (info.st_mode))
        return FileReadOutcome::notRegularFile;
    if ((juce::int64) info.st_size > maxBytes)
        return FileReadOutcome::tooLarge;

    // The stated size only sizes the first allocation: the file may grow while it is read,
    // so reading stops one byte past the limit.
    try
    {
        bytes.setSize ((size_t) info.st_size);
        size_t got = 0;
        for (;;)
        {
            if (got == bytes.getSize())
            {
                if ((juce::int64) got > maxBytes)
                    return bytes.reset(), FileReadOutcome::tooLarge;
                bytes.setSize (std::min ((size_t) maxBytes + 1, std::max ((size_t) 4096, got * 2)));
            }
            const auto n = ::read (in.fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return bytes.reset(), FileReadOutcome::unreadable;
            if (n == 0)
                break;
            got += (size_t) n;
        }
        if ((juce::int64) got > maxBytes)
            return bytes.reset(), FileReadOutcome::tooLarge;
        bytes.setSize (got);
    }
    catch (const std::bad_alloc&)
    {
        bytes.reset();
        return FileReadOutcome::unreadable;
    }
    return FileReadOutcome::read;
}
