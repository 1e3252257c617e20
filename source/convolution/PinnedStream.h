#pragma once

#include "convolution/AudioMetadataMasks.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

/** A stream over a file that something else may write while we read it. While it pins,
    every byte read through it is kept and read again from what was kept, so that the header
    checks and the reader made after them see the same header whatever happens to the file.
    Then the other bytes come from the file as it is, with the metadata masks laid over
    everything read. Only what the checks read is kept, never the whole file. */
class PinnedStream final : public juce::InputStream
{
public:
    /** Most bytes kept: far more than the headers of any file we use take. */
    static constexpr juce::int64 kMaxPinnedBytes = 4 << 20;

    explicit PinnedStream (std::unique_ptr<juce::InputStream> source);

    /** The file itself, for reads that need not be kept: sample data that is only checked. */
    juce::InputStream& unpinned() noexcept { return *source; }

    /** Whether the checks read more than can be kept; reads end early from then on. */
    bool overflowed() const noexcept { return overflow; }

    /** Ends pinning and lays the masks (in file order) over what is read from now on. */
    void stopPinning (std::vector<MetadataMask> masks);

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int maxBytes) override;

private:
    static constexpr juce::int64 kPageBytes = 1024;

    const std::vector<char>* page (juce::int64 index);
    int readPinning (char* out, int wanted);
    int readPinned (char* out, int wanted);

    std::unique_ptr<juce::InputStream> source;
    juce::int64 length = 0;
    juce::int64 position = 0;
    std::map<juce::int64, std::vector<char>> pages; ///< by index; the last may be short
    juce::int64 keptBytes = 0;
    bool pinning = true;
    bool overflow = false;
    std::vector<MetadataMask> masks;
};
