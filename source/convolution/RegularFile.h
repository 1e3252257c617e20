#pragma once

#include <juce_core/juce_core.h>

// Files named by users, saved states and unpacked preset packs can be folders, pipes,
// devices or links to them. The framework opens them as streams that block in open(),
// never end, or report a size of 0; everything we read from such a file goes through here.

/** What readRegularFile found. */
enum class FileReadOutcome
{
    read,             ///< the whole file is in the block
    notRegularFile,   ///< missing, or a folder, pipe, device or socket (links are followed)
    tooLarge,         ///< it holds more than the limit
    unreadable        ///< it could not be opened or read, or the memory could not be had
};

/** Reads all of a regular file of at most maxBytes into bytes, replacing its contents.
    Anything that is not a regular file is refused without blocking, and at most
    maxBytes + 1 bytes are ever read, whatever size the file reports. */
FileReadOutcome readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** Opens a regular file of at most maxBytes as a stream, refusing (nullptr) what
    readRegularFile refuses, without blocking. The stream's length is the file's size when
    it was opened: it never reads past that, and reads short if the file shrinks meanwhile. */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::int64 maxBytes);
