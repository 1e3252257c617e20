#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** What a checked write does with a file already at the target. */
enum class ExistingFile
{
    replace,   ///< the new contents take its place in one step
    keep       ///< the write fails as targetExists and the file stays
};

/** How a checked write creates its file. */
struct FileWriteOptions
{
    ExistingFile existing = ExistingFile::replace;
    int permissions = 0644;   ///< of the new file, before the process's umask
};

/** What a checked write did. On any outcome but written, the target is exactly as it
    was and no temporary file is left beside it. */
struct FileWriteResult
{
    enum Outcome { written, targetExists, failed };

    Outcome outcome = failed;
    juce::String error;   ///< why it was not written, in words fit for the user; empty when written

    bool ok() const { return outcome == written; }
    explicit operator bool() const { return ok(); }
};

/** Writes a whole file so that it is either complete or not changed at all, which the
    framework's replaceWithData does not promise: the bytes go to a temporary file in the
    target's folder, every write, the flush to disk and the resulting size are checked,
    and only then does the temporary file take the target's name. Use it for every file
    that holds a user's work. Message thread or any other; never the audio thread.

    Replacing, a symbolic link at the target is followed and the file it names is written
    (the link stays), through as many links as the system itself follows. The new file keeps
    the old one's mode and access control list (every attribute in the system namespace),
    and its owner where the process may set it; where it cannot hold the mode or the list,
    the save fails and the old file stays. It keeps the old one's other extended attributes
    too, but never those that vouch for the old contents and only the kernel writes
    (security.ima, security.evm); one the process may not read or set, or the file system
    does not take (EPERM, EACCES, ENOTSUP), its security label included, is dropped and the
    save is done, as the system's own copying tools do. A file whose permission bits allow
    no writing, or that is no regular file, is refused. The new file is a new file: another
    hard link to the old one keeps the old contents, and the two names go their own ways.
    Temporary files that killed saves left in the folder (old, and held by no running save)
    are removed on the way. */
FileWriteResult writeFileSafely (const juce::File& target, const void* data, size_t size,
                                 FileWriteOptions options = {});

/** The same for text, written as its UTF-8 bytes without a terminating zero. */
FileWriteResult writeFileSafely (const juce::File& target, const std::string& bytes,
                                 FileWriteOptions options = {});
