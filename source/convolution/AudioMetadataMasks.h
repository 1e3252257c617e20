#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// We use none of the metadata the framework's audio readers collect, and some of it makes
// them crash or stall, so the readers see it masked: a few bytes of the file, shown
// changed, that make the reader skip a chunk or find nothing in it.

/** Bytes of a file to show changed. */
struct MetadataMask
{
    juce::int64 at = 0;         ///< offset in the file
    juce::int64 length = 0;     ///< bytes to change; a chunk cut short by the file's end changes less
    const char* with = nullptr; ///< what to show there (length bytes), or nullptr for zeros
};

/** The masks for a WAV file (RIFF or RF64) that starts at the stream's position: every
    metadata chunk the reader would parse is renamed "JUNK", which it skips by its length. */
std::vector<MetadataMask> wavMetadataMasks (juce::InputStream& in);

/** The masks for an AIFF or AIFC file that starts at the stream's position, whose header has
    passed the checks (every marker and comment count lies within its chunk): marker and
    comment counts read as zero and category tags as blank. */
std::vector<MetadataMask> aiffMetadataMasks (juce::InputStream& in);

/** Shows the masks in bytes, which hold the file's bytes from offset start on. The masks
    must lie in file order without overlapping, as the functions above give them. */
void applyMetadataMasks (const std::vector<MetadataMask>& masks, juce::int64 start, char* bytes, size_t size) noexcept;
