#include "convolution/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

namespace
{

/** Closes a descriptor when it goes out of scope. */
struct ScopedDescriptor
{
    int fd = -1;

    ScopedDescriptor() = default;
    explicit ScopedDescriptor (int d) : fd (d) {}
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;
    ~ScopedDescriptor() { if (fd >= 0) ::close (fd); }
};

/** Opens file into in when it is a regular file of at most maxBytes; size receives its size. */
FileReadOutcome openChecked (const juce::File& file, juce::int64 maxBytes, ScopedDescriptor& in, juce::int64& size)
{
    if (maxBytes < 0)
        return FileReadOutcome::unreadable;

    // Non-blocking, so that a pipe without a writer cannot hold open(); the type is then
    // judged on the descriptor itself, so the file cannot be swapped after the check.
    in.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileReadOutcome::notRegularFile : FileReadOutcome::unreadable;

    struct stat info {};
    if (::fstat (in.fd, &info) != 0)
        return FileReadOutcome::unreadable;
    if (! S_ISREG (info.st_mode))
        return FileReadOutcome::notRegularFile;
    size = (juce::int64) info.st_size;
    return size > maxBytes ? FileReadOutcome::tooLarge : FileReadOutcome::read;
}

/** A regular file's bytes up to the size it had when opened, read at the stream's position. */
class RegularFileStream final : public juce::InputStream
{
public:
    RegularFileStream (int descriptor, juce::int64 size) : in (descriptor), length (size) {}

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        auto wanted = (size_t) std::max<juce::int64> (0, std::min<juce::int64> (maxBytes, length - position));
        auto* out = static_cast<char*> (destination);
        size_t got = 0;
        while (got < wanted)
        {
            const auto n = ::pread (in.fd, out + got, wanted - got, (off_t) (position + (juce::int64) got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // an error, or the file has shrunk
            got += (size_t) n;
        }
        position += (juce::int64) got;
        return (int) got;
    }

private:
    ScopedDescriptor in;
    juce::int64 length = 0;
    juce::int64 position = 0;
};

} // namespace

FileReadOutcome readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (maxBytes >= (juce::int64) std::numeric_limits<int>::max())
        return FileReadOutcome::unreadable;

    ScopedDescriptor in;
    juce::int64 size = 0;
    if (const auto outcome = openChecked (file, maxBytes, in, size); outcome != FileReadOutcome::read)
        return outcome;

    // The stated size only sizes the first allocation: the file may grow while it is read,
    // so reading stops one byte past the limit.
    try
    {
        bytes.setSize ((size_t) size);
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

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    ScopedDescriptor in;
    juce::int64 size = 0;
    if (openChecked (file, maxBytes, in, size) != FileReadOutcome::read)
        return nullptr;

    auto stream = std::make_unique<RegularFileStream> (in.fd, size);
    in.fd = -1; // the stream owns it now
    return stream;
}
