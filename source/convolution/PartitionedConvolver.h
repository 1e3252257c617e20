#pragma once

#include "dsp/AlignedFloatVector.h"
#include "convolution/RealFft.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** Deferred levels take one work step per this many samples. */
inline constexpr int kDeferredStepSize = 64;

/** One row of the level table. A level whose offset equals its partition size computes its
    output block at the boundary where the block starts to play; a level whose offset is twice
    its partition size has one whole period of slack, and computes the block over the period
    before it plays (a deferred level).
*/
struct LevelLayout
{
    int partitionSize = 0;
    int maxPartitions = 0;
    int offset = 0;          ///< first IR sample the level covers
    int spectrumStride = 0;  ///< floats per spectrum
    int fftSize = 0;

    bool deferred() const noexcept { return offset > partitionSize; }
    int ticks() const noexcept { return partitionSize / kDeferredStepSize; }  ///< work steps per period of a deferred level
};

/** Per-level audio state: the ring of its input windows' spectra and two transforms (one for
    the audio thread, one for the message thread's uploads). The windows themselves are read
    from the convolver's input history. */
struct ConvolutionLevel
{
    RealFft fft;        ///< audio thread only
    RealFft uploadFft;  ///< message thread only (IR uploads)
    AlignedFloatVector spectra[2];  ///< per channel: ring of input spectra (one extra slot at a deferred level)
    int ringSize = 0;
    int position = 0;  ///< sample position inside the current block
    int ringSlot = 0;  ///< ring slot the next block's spectrum takes
    int heldSlot = 0;  ///< deferred level: ring slot of the last complete window's spectrum
    int blocksSinceClear = 0;  ///< input blocks completed since the last clear (saturates at the ring size)
};

/** One output channel's share of an IR: its direct taps and its partition spectra. */
struct PartitionPath
{
    /** The 128 direct taps, stored last tap first so the history window reads forwards. */
    std::vector<float> headTaps;
    AlignedFloatVector levelSpectra[16];  ///< per level, partition spectra one after another
    int levelPartitions[16] {};           ///< partitions filled per level
};

/** One of the two IR sets. Its IR (pathCount, irNumber and the paths) goes with the set's
    turn under switchState: the message thread writes it only into the inactive set, and
    hands the set over with Ready; the audio thread reads the active set's, and empties it
    on a restart. Everything after the paths belongs to the audio thread, in both sets. */
struct PartitionSet
{
    int pathCount = 0;  ///< 1 for a mono slot, 2 for a stereo slot, 0 while empty
    std::uint64_t irNumber = 0;  ///< the number the slot gave the IR it holds (0: none)
    PartitionPath paths[4];
    AlignedFloatVector levelOutput[16][2];  ///< per level and channel: the output block now playing
    AlignedFloatVector levelNext[16][2];    ///< deferred levels: the block being computed
    AlignedFloatVector levelSums[16][2];    ///< deferred levels: its spectrum sum so far
    int productsDone[16] {};   ///< deferred levels: groups of partition products summed this period
    int inversesDone[16] {};   ///< deferred levels: channels transformed back this period
    int firstStep[16] {};      ///< deferred levels: the step this set joined the period at
    bool computing = false;    ///< its deferred levels are being computed (active, or switching in)
};

/** Zero-latency, non-uniformly partitioned convolution of one or two channels.

    The first 128 IR samples run as a direct filter; the rest is split into levels of 128,
    256 and 512-sample partitions computed at the block boundary where they start to play,
    and 1024 and 2048-sample partitions with a period of slack, whose transforms and
    multiply-accumulates are spread over that period in 64-sample steps. Each level's
    boundaries sit at their own phase of the 2048-sample cycle, so no two levels' work lands
    in the same 64-sample block. Two partition sets allow a click-free switch: the message
    thread fills the inactive one and raises switchState; the audio thread warms it up if
    needed and crossfades to it.
*/
class PartitionedConvolver
{
public:
    enum SwitchState : int { Idle = 0, Ready = 1, Switching = 2 };

    static constexpr int maxLevels = 16;
    static constexpr int headSize = 128;
    static constexpr int maxIrLength = 1 << 24;
    static constexpr int stepSize = kDeferredStepSize;

    PartitionedConvolver() = default;
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** Message thread, audio stopped: builds the level table and every buffer for
        numChannels (1 or 2) at sampleRate. Both sets end up empty. False when the layout
        cannot cover 4 seconds or a transform cannot be prepared. */
    bool prepare (int numChannels, double sampleRate);

    /** Audio thread: convolves numChannels (the prepared count) channels in place. */
    void process (float* const* channels, int numSamples) noexcept;

    /** Audio thread: clears every history and output block; the IR sets, the active set
        and a running crossfade are kept, a warm-up in progress is abandoned. Touches only
        the buffers whose size does not grow with the IR length. */
    void clearState() noexcept;

    /** Audio stopped: a waiting or running switch completes at once (the new set plays). */
    void completeSwitch() noexcept;

    /** Audio thread: starts again from silence with the newest IR alone. Clears every history
        and completes a waiting or running switch at once. When the active set then holds an
        IR numbered below newestIr, the newer one is still on its way: the active set falls
        silent, and the newer IR fades in from silence when it arrives. */
    void restart (std::uint64_t newestIr) noexcept;

    /** Sum of the IR samples the layout covers (the rest of a longer IR is cut). */
    int coverage() const noexcept;

    // Message thread: writing an IR into a path of the inactive set.
    int partitionsFor (int level, int length) const noexcept;
    void resizeSetSpectra (PartitionPath& path, int length);
    void uploadToSet (PartitionPath& path, const float* samples, int length);

    // Audio thread steps.
    void convolveLevel (PartitionSet& set, int level, int newestSlot) noexcept;
    void onLevelBlock (int level, bool bothSets) noexcept;
    void onDeferredBoundary (int level) noexcept;
    void onDeferredStep (int level, int step) noexcept;
    void advanceDeferred (PartitionSet& set, int level, int step) noexcept;
    void joinDeferred (PartitionSet& set, int level) noexcept;
    void decideSpreadCount (int setIndex) noexcept;

    ConvolutionLevel levels[maxLevels];
    LevelLayout layout[maxLevels];
    PartitionSet sets[2];
    /** Per channel: the inputs every level's window and the direct filter read, the newest at
        historyEnd - 1 (zeros before the last clear). */
    AlignedFloatVector history[2];
    int historyEnd = 0;
    AlignedFloatVector accumulator, uploadScratch;

    /** The IR hand-over word. The message thread writes the inactive set only while it reads
        Idle (acquire) and publishes the finished set with Ready (release); the audio thread
        reads it (acquire) once per block and publishes a finished switch with Idle (release). */
    std::atomic<int> switchState { Idle };

    bool layoutValid = false;
    bool mono = false;
    int headLength = headSize;
    int headMask = headSize - 1;
    int levelCount = 0;      ///< levels in use, 0 to 5; -1 when no layout fits
    int numChannels = 2;
    int activeSet = 0;
    int fadePosition = 0;
    int fadeLength = 1;
    int defaultFadeLength = 1;  ///< max(1, lround(0.05 fs))

    /** Per set: the largest level's partitions when they are many enough (64 products per
        period) that a switch to the set builds them over a warm-up period instead of at once. */
    int spreadCount[2] {};
    int warmCountdown = 0;
    bool warming = false, historyFresh = true;

private:
    void runSpan (float* const* channels, int start, int length, bool crossfade) noexcept;
    void outputOfSet (const PartitionSet& set, int channel, int count, float* out) const noexcept;
    void startSwitch() noexcept;
    void finishWarmUp() noexcept;
    void computeCurrentOutputs (int setIndex) noexcept;
    int productRuns (const PartitionSet& set, int level, int channel, int newest, int first, int count, ProductRun* runs) const noexcept;
    void sumPartitions (const PartitionSet& set, int level, int channel, int newestSlot, int skip, float* sum) noexcept;
    void inverseInto (int level, const float* sum, float* out) noexcept;
    int eventDistance (int level) const noexcept;
    const float* levelWindow (int channel, int level) const noexcept;
    int previousSlot (int level) const noexcept;

    // Scratch for one span (at most one 128-sample head block) of the two sets' outputs.
    alignas (64) float spanOld[2][headSize] {};
    alignas (64) float spanNew[2][headSize] {};
};
