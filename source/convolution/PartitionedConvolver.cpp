#include "convolution/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr int kLevelRows = 5;
constexpr int kLastPartitionSize = 2048;

// Direct filter over a span, plus the level blocks: out[j] = sum_i taps[i] * history[j + i],
// i = 0 .. 127, in ascending i for every j, then + adds[0][j] + adds[1][j] + ... in turn. Every
// path below keeps that order per output (plain multiplies and adds, no fused operations), so
// the result is the same whichever path computes an output, and so it does not depend on how
// blocks are cut.
struct LevelAdds
{
    const float* blocks[PartitionedConvolver::maxLevels];
    int count = 0;
};

void headFilterPortable (const float* taps, const float* history, int count, const LevelAdds& adds, float* out) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    // Sixteen outputs at a time: four independent accumulators keep the adders busy.
    for (; j + 16 <= count; j += 16)
    {
        __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps(), acc2 = _mm_setzero_ps(), acc3 = _mm_setzero_ps();
        const float* h = history + j;
        for (int i = 0; i < PartitionedConvolver::headSize; ++i)
        {
            const __m128 t = _mm_set1_ps (taps[i]);
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (t, _mm_loadu_ps (h + i)));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (t, _mm_loadu_ps (h + i + 4)));
            acc2 = _mm_add_ps (acc2, _mm_mul_ps (t, _mm_loadu_ps (h + i + 8)));
            acc3 = _mm_add_ps (acc3, _mm_mul_ps (t, _mm_loadu_ps (h + i + 12)));
        }
        for (int l = 0; l < adds.count; ++l)
        {
            const float* a = adds.blocks[l] + j;
            acc0 = _mm_add_ps (acc0, _mm_loadu_ps (a));
            acc1 = _mm_add_ps (acc1, _mm_loadu_ps (a + 4));
            acc2 = _mm_add_ps (acc2, _mm_loadu_ps (a + 8));
            acc3 = _mm_add_ps (acc3, _mm_loadu_ps (a + 12));
        }
        _mm_storeu_ps (out + j, acc0);
        _mm_storeu_ps (out + j + 4, acc1);
        _mm_storeu_ps (out + j + 8, acc2);
        _mm_storeu_ps (out + j + 12, acc3);
    }
    for (; j + 4 <= count; j += 4)
    {
        __m128 acc = _mm_setzero_ps();
        const float* h = history + j;
        for (int i = 0; i < PartitionedConvolver::headSize; ++i)
            acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (taps[i]), _mm_loadu_ps (h + i)));
        for (int l = 0; l < adds.count; ++l)
            acc = _mm_add_ps (acc, _mm_loadu_ps (adds.blocks[l] + j));
        _mm_storeu_ps (out + j, acc);
    }
#endif
    for (; j < count; ++j)
    {
        float acc = 0.0f;
        const float* h = history + j;
        for (int i = 0; i < PartitionedConvolver::headSize; ++i)
            acc = acc + taps[i] * h[i];
        for (int l = 0; l < adds.count; ++l)
            acc = acc + adds.blocks[l][j];
        out[j] = acc;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
// The same sums eight lanes wide where the processor has AVX (still no fused multiply-add).
__attribute__ ((target ("avx"))) void headFilterAvx (const float* taps, const float* history, int count, const LevelAdds& adds, float* out) noexcept
{
    int j = 0;
    for (; j + 32 <= count; j += 32)
    {
        __m256 acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps(), acc2 = _mm256_setzero_ps(), acc3 = _mm256_setzero_ps();
        const float* h = history + j;
        for (int i = 0; i < PartitionedConvolver::headSize; ++i)
        {
            const __m256 t = _mm256_broadcast_ss (taps + i);
            acc0 = _mm256_add_ps (acc0, _mm256_mul_ps (t, _mm256_loadu_ps (h + i)));
            acc1 = _mm256_add_ps (acc1, _mm256_mul_ps (t, _mm256_loadu_ps (h + i + 8)));
            acc2 = _mm256_add_ps (acc2, _mm256_mul_ps (t, _mm256_loadu_ps (h + i + 16)));
            acc3 = _mm256_add_ps (acc3, _mm256_mul_ps (t, _mm256_loadu_ps (h + i + 24)));
        }
        for (int l = 0; l < adds.count; ++l)
        {
            const float* a = adds.blocks[l] + j;
            acc0 = _mm256_add_ps (acc0, _mm256_loadu_ps (a));
            acc1 = _mm256_add_ps (acc1, _mm256_loadu_ps (a + 8));
            acc2 = _mm256_add_ps (acc2, _mm256_loadu_ps (a + 16));
            acc3 = _mm256_add_ps (acc3, _mm256_loadu_ps (a + 24));
        }
        _mm256_storeu_ps (out + j, acc0);
        _mm256_storeu_ps (out + j + 8, acc1);
        _mm256_storeu_ps (out + j + 16, acc2);
        _mm256_storeu_ps (out + j + 24, acc3);
    }
    for (; j + 8 <= count; j += 8)
    {
        __m256 acc = _mm256_setzero_ps();
        const float* h = history + j;
        for (int i = 0; i < PartitionedConvolver::headSize; ++i)
            acc = _mm256_add_ps (acc, _mm256_mul_ps (_mm256_broadcast_ss (taps + i), _mm256_loadu_ps (h + i)));
        for (int l = 0; l < adds.count; ++l)
            acc = _mm256_add_ps (acc, _mm256_loadu_ps (adds.blocks[l] + j));
        _mm256_storeu_ps (out + j, acc);
    }
    _mm256_zeroupper();
    LevelAdds rest = adds;
    for (int l = 0; l < rest.count; ++l)
        rest.blocks[l] += j;
    headFilterPortable (taps, history + j, count - j, rest, out + j);
}

const bool cpuHasAvx = [] {
    __builtin_cpu_init();  // static initialisers may run before the library's own detection
    return __builtin_cpu_supports ("avx") != 0;
}();

void headFilter (const float* taps, const float* history, int count, const LevelAdds& adds, float* out) noexcept
{
    if (cpuHasAvx)
        headFilterAvx (taps, history, count, adds, out);
    else
        headFilterPortable (taps, history, count, adds, out);
}
#else
void headFilter (const float* taps, const float* history, int count, const LevelAdds& adds, float* out) noexcept
{
    headFilterPortable (taps, history, count, adds, out);
}
#endif
} // namespace

PartitionedConvolver::~PartitionedConvolver()
{
    for (auto& lv : levels)
    {
        lv.fft.release();
        lv.uploadFft.release();
    }
}

namespace
{
// Where each level's first boundary falls after a clear, as its starting position inside its
// block. Boundaries then sit at 0 (mod 128), 64 (mod 256), 192 (mod 512), 384 (mod 1024) and
// 1920 (mod 2048) in the cycle: the three boundary levels share no 64-sample block, and the
// deferred levels' transform steps (their first two and last two) fall in blocks apart from
// each other and from the 512-sample boundaries.
constexpr int kStartPosition[kLevelRows] { 0, 192, 320, 640, 128 };

// The input history keeps the largest window and the two deferred steps after its boundary
// (which also covers the direct filter's 127 past inputs), and has room for this many samples
// more before it is moved back.
constexpr int kHistoryKeep = 2 * kLastPartitionSize + 2 * kDeferredStepSize;
constexpr int kHistoryCapacity = kHistoryKeep + 8192;

// Partition products a deferred level adds in one pass over its sum.
constexpr int kProductsPerPass = 2;
} // namespace

bool PartitionedConvolver::prepare (int channelCount, double sampleRate)
{
    layoutValid = false;
    defaultFadeLength = std::max (1, (int) std::lround (0.05 * sampleRate));

    double maxLengthD = std::ceil (4.0 * sampleRate);
    if (! (maxLengthD > 0.0))
        maxLengthD = 0.0;
    const int maxLength = (int) std::min (maxLengthD, (double) maxIrLength);

    mono = (channelCount == 1);
    numChannels = channelCount;
    headLength = headSize;
    headMask = headSize - 1;

    // Level table. It covers what 128, 256, 512 and 1024-sample levels of one partition and
    // u = max(1, floor((maxLength - 1) / 2048)) partitions of 2048 would cover, but gives the
    // two largest levels a period of slack: 512 takes three partitions (512 to 2047), 1024
    // two from 2048, and 2048 the remaining u - 1 from 4096.
    const int u = std::max (1, (maxLength - 1) / kLastPartitionSize);
    for (auto& row : layout)
        row = LevelLayout {};
    int coverage = headSize, count = 0;
    while (count < kLevelRows && maxLength > coverage)
    {
        const int p = headSize << count;
        LevelLayout row;
        row.partitionSize = p;
        row.offset = p;
        row.maxPartitions = 1;
        if (count == 2 && maxLength > 1024)
            row.maxPartitions = 3;
        if (count == 3)
        {
            row.offset = 2 * p;
            row.maxPartitions = 2;
        }
        if (count == 4)
        {
            row.offset = 2 * p;
            row.maxPartitions = u - 1;
        }
        if (row.maxPartitions < 1)
            break;
        row.spectrumStride = 2 * p;
        row.fftSize = 2 * p;
        layout[count] = row;
        coverage = row.offset + row.partitionSize * row.maxPartitions;
        ++count;
    }
    if (coverage < maxLength)
    {
        levelCount = -1;
        return false;
    }
    levelCount = count;

    int maxStride = 0, maxFft = 0;
    for (int l = 0; l < levelCount; ++l)
    {
        maxStride = std::max (maxStride, layout[l].spectrumStride);
        maxFft = std::max (maxFft, layout[l].fftSize);
    }
    accumulator.assign ((size_t) maxStride, 0.0f);
    uploadScratch.assign ((size_t) maxFft, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        if (c < numChannels)
            history[c].assign ((size_t) kHistoryCapacity, 0.0f);
        else
            history[c].release();
    }

    for (int l = 0; l < maxLevels; ++l)
    {
        auto& lv = levels[l];
        const bool used = l < levelCount;
        const auto& row = layout[l];
        if (used && (! lv.fft.prepare (row.fftSize) || ! lv.uploadFft.prepare (row.fftSize)))
            return false;
        if (! used)
        {
            lv.fft.release();
            lv.uploadFft.release();
        }
        // A deferred level keeps one spectrum more, so that a switch can compute the block now
        // playing after this period's newest spectrum took its slot.
        lv.ringSize = used ? row.maxPartitions + (row.deferred() ? 1 : 0) : 0;
        for (int c = 0; c < 2; ++c)
        {
            if (used && c < numChannels)
                lv.spectra[c].assign ((size_t) lv.ringSize * (size_t) row.spectrumStride, 0.0f);
            else
                lv.spectra[c].release();
        }
    }

    for (auto& set : sets)
    {
        set.pathCount = 0;
        for (int p = 0; p < 4; ++p)
        {
            auto& path = set.paths[p];
            for (auto& spectra : path.levelSpectra)
                spectra.release();
            for (auto& n : path.levelPartitions)
                n = 0;
            if (p < (mono ? 1 : 4))
                path.headTaps.assign (headSize, 0.0f);
        }
        for (int l = 0; l < maxLevels; ++l)
            for (int c = 0; c < 2; ++c)
            {
                const bool used = l < levelCount;
                const bool deferred = used && layout[l].deferred() && c < numChannels;
                if (used)
                    set.levelOutput[l][c].assign ((size_t) layout[l].partitionSize, 0.0f);
                else
                    set.levelOutput[l][c].release();
                if (deferred)
                {
                    set.levelNext[l][c].assign ((size_t) layout[l].partitionSize, 0.0f);
                    set.levelSums[l][c].assign ((size_t) layout[l].spectrumStride, 0.0f);
                }
                else
                {
                    set.levelNext[l][c].release();
                    set.levelSums[l][c].release();
                }
            }
        set.computing = false;
        set.irNumber = 0;
    }
    sets[0].computing = true;

    for (int s = 0; s < 2; ++s)
        spreadCount[s] = 0;
    warmCountdown = 0;
    activeSet = 0;
    fadePosition = 0;
    fadeLength = defaultFadeLength;
    clearState();
    switchState.store (Idle, std::memory_order_release);
    layoutValid = true;
    return true;
}

int PartitionedConvolver::coverage() const noexcept
{
    if (levelCount <= 0)
        return levelCount == 0 ? headSize : 0;
    const auto& row = layout[levelCount - 1];
    return row.offset + row.partitionSize * row.maxPartitions;
}

//==============================================================================
// Message thread: writing an IR into a path of the inactive set.

int PartitionedConvolver::partitionsFor (int level, int length) const noexcept
{
    const auto& row = layout[level];
    if (length <= row.offset)
        return 0;
    const long long needed = ((long long) length - row.offset + row.partitionSize - 1) / row.partitionSize;
    return (int) std::min<long long> (needed, row.maxPartitions);
}

void PartitionedConvolver::resizeSetSpectra (PartitionPath& path, int length)
{
    for (int l = 0; l < levelCount; ++l)
        path.levelSpectra[l].grow ((size_t) partitionsFor (l, length) * (size_t) layout[l].spectrumStride);
}

void PartitionedConvolver::uploadToSet (PartitionPath& path, const float* samples, int length)
{
    if (path.headTaps.size() != (size_t) headSize)
        path.headTaps.assign (headSize, 0.0f);
    for (int k = 0; k < headSize; ++k)
        path.headTaps[(size_t) (headSize - 1 - k)] = k < length ? samples[k] : 0.0f;

    for (int l = 0; l < levelCount; ++l)
    {
        const auto& row = layout[l];
        const int n = partitionsFor (l, length);
        for (int j = 0; j < n; ++j)
        {
            uploadScratch.assign ((size_t) row.fftSize, 0.0f);
            const int start = row.offset + j * row.partitionSize;
            const int count = std::min (row.partitionSize, length - start);
            std::copy (samples + start, samples + start + count, uploadScratch.data());
            levels[l].uploadFft.forward (uploadScratch.data(), path.levelSpectra[l].data() + (size_t) j * (size_t) row.spectrumStride);
        }
        path.levelPartitions[l] = n;
    }
}

//==============================================================================
// Audio thread.

int PartitionedConvolver::previousSlot (int level) const noexcept
{
    const int r = levels[level].ringSlot - 1;
    return r < 0 ? r + levels[level].ringSize : r;
}

void PartitionedConvolver::decideSpreadCount (int setIndex) noexcept
{
    spreadCount[setIndex] = 0;
    if (levelCount < kLevelRows)
        return;
    const auto& set = sets[setIndex];
    const int paths = mono ? 1 : set.pathCount;
    const int m = set.paths[0].levelPartitions[kLevelRows - 1];
    if (paths >= 1 && m >= 1 && paths * m >= 64)
        spreadCount[setIndex] = m;
}

// The products of channel's partitions first .. first + count - 1 with their input spectra,
// the newest input spectrum (for partition 0) at ring slot `newest` and each older one in the
// slot before: one or two runs, as the ring wraps.
int PartitionedConvolver::productRuns (const PartitionSet& set, int level, int channel, int newest, int first, int count, ProductRun* runs) const noexcept
{
    const auto& lv = levels[level];
    const std::ptrdiff_t stride = layout[level].spectrumStride;
    const float* ring = lv.spectra[channel].data();
    const float* ir = set.paths[channel].levelSpectra[level].data() + first * stride;
    int slot = newest - first;
    while (slot < 0)
        slot += lv.ringSize;
    const int before = std::min (count, slot + 1);
    runs[0] = { ring + slot * stride, ir, -stride, stride, before };
    if (before == count)
        return 1;
    runs[1] = { ring + (lv.ringSize - 1) * stride, ir + before * stride, -stride, stride, count - before };
    return 2;
}

// sum = the products of channel's partitions with the input spectra, the newest input at
// newestSlot, leaving out the `skip` newest inputs. Inputs from before the last clear are
// silence and are not summed.
void PartitionedConvolver::sumPartitions (const PartitionSet& set, int level, int channel, int newestSlot, int skip, float* sum) noexcept
{
    auto& lv = levels[level];
    const int n = std::min (set.paths[channel].levelPartitions[level], lv.blocksSinceClear - skip);
    int newest = newestSlot - skip;
    while (newest < 0)
        newest += lv.ringSize;
    ProductRun runs[2];
    const int runCount = productRuns (set, level, channel, newest, 0, std::max (0, n), runs);
    lv.fft.sumProducts (runs, runCount, sum, 0, lv.fft.pairCount(), false);
}

// out = the second half of the inverse transform of sum: the level's output block.
void PartitionedConvolver::inverseInto (int level, const float* sum, float* out) noexcept
{
    levels[level].fft.inverseSecondHalf (sum, out);
}

void PartitionedConvolver::convolveLevel (PartitionSet& set, int level, int newestSlot) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = set.levelOutput[level][c].data();
        if (set.paths[c].levelPartitions[level] == 0)
        {
            std::fill (out, out + layout[level].partitionSize, 0.0f);
            continue;
        }
        sumPartitions (set, level, c, newestSlot, 0, accumulator.data());
        inverseInto (level, accumulator.data(), out);
    }
}

void PartitionedConvolver::onLevelBlock (int level, bool bothSets) noexcept
{
    auto& lv = levels[level];
    const auto& row = layout[level];
    const size_t stride = (size_t) row.spectrumStride;

    lv.blocksSinceClear = std::min (lv.blocksSinceClear + 1, lv.ringSize);
    for (int c = 0; c < numChannels; ++c)
        lv.fft.forward (levelWindow (c, level), lv.spectra[c].data() + (size_t) lv.ringSlot * stride);

    convolveLevel (sets[activeSet], level, lv.ringSlot);
    if (bothSets)
        convolveLevel (sets[1 - activeSet], level, lv.ringSlot);

    lv.ringSlot = (lv.ringSlot + 1 == lv.ringSize) ? 0 : lv.ringSlot + 1;
}

// A deferred level's boundary: the completed window (still in the history) is transformed at
// this period's first steps, the block computed over the last period starts to play, and
// every set starts the next one.
void PartitionedConvolver::onDeferredBoundary (int level) noexcept
{
    auto& lv = levels[level];
    lv.heldSlot = lv.ringSlot;
    lv.ringSlot = (lv.ringSlot + 1 == lv.ringSize) ? 0 : lv.ringSlot + 1;
    lv.blocksSinceClear = std::min (lv.blocksSinceClear + 1, lv.ringSize);
    historyFresh = false;

    for (auto& set : sets)
    {
        for (int c = 0; c < numChannels; ++c)
            std::swap (set.levelOutput[level][c], set.levelNext[level][c]);
        set.productsDone[level] = set.inversesDone[level] = set.firstStep[level] = 0;
    }
}

// The work plan of a deferred level's period of T steps: steps 0 and 1 transform the held
// window of channels 0 and 1, steps 2 to T - 3 sum the partition products (spread evenly
// over the steps left when a set joins late), steps T - 2 and T - 1 transform the sums back.
// The products go kProductsPerPass at a time, channel after channel: each group streams
// through whole spectra (which the hardware prefetches) and reads and writes the sum once.
void PartitionedConvolver::advanceDeferred (PartitionSet& set, int level, int step) noexcept
{
    auto& lv = levels[level];
    const auto& row = layout[level];
    const int steps = row.ticks();
    const int last = steps - 3;
    const int available = lv.blocksSinceClear;

    int partitions[2] {}, groups[2] {}, total = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        partitions[c] = std::min (set.paths[c].levelPartitions[level], available);
        groups[c] = (partitions[c] + kProductsPerPass - 1) / kProductsPerPass;
        total += groups[c];
    }

    int due = 0;
    if (step >= last)
        due = total;
    else
    {
        const int first = std::max (2, set.firstStep[level]);
        if (step >= first)
            due = (int) ((long long) total * (step - first + 1) / (last - first + 1));
    }
    for (; set.productsDone[level] < due; ++set.productsDone[level])
    {
        const int c = set.productsDone[level] < groups[0] ? 0 : 1;
        const int j = kProductsPerPass * (set.productsDone[level] - (c == 0 ? 0 : groups[0]));
        ProductRun runs[2];
        const int runCount = productRuns (set, level, c, lv.heldSlot, j, std::min (kProductsPerPass, partitions[c] - j), runs);
        lv.fft.sumProducts (runs, runCount, set.levelSums[level][c].data(), 0, lv.fft.pairCount(), j > 0);
    }

    for (int c = set.inversesDone[level]; c < numChannels && step >= steps - 2 + c; c = ++set.inversesDone[level])
    {
        float* out = set.levelNext[level][c].data();
        if (std::min (set.paths[c].levelPartitions[level], available) == 0)
        {
            std::fill (out, out + row.partitionSize, 0.0f);
            continue;
        }
        inverseInto (level, set.levelSums[level][c].data(), out);
    }
}

void PartitionedConvolver::onDeferredStep (int level, int step) noexcept
{
    auto& lv = levels[level];
    if (lv.blocksSinceClear == 0)
        return;  // no window held yet: the block being computed is silence
    if (step < numChannels)
        lv.fft.forward (levelWindow (step, level), lv.spectra[step].data() + (size_t) lv.heldSlot * (size_t) layout[level].spectrumStride);
    for (auto& set : sets)
        if (set.computing)
            advanceDeferred (set, level, step);
}

// A set starting to compute a deferred level in the middle of a period: it catches up with
// the period's plan, at once for the steps already past their last product.
void PartitionedConvolver::joinDeferred (PartitionSet& set, int level) noexcept
{
    const int position = levels[level].position;
    const int stepsDone = position < stepSize / 2 ? 0 : (position - stepSize / 2) / stepSize + 1;
    set.productsDone[level] = set.inversesDone[level] = 0;
    set.firstStep[level] = stepsDone;
    set.computing = true;
    if (stepsDone > 0 && levels[level].blocksSinceClear > 0)
        advanceDeferred (set, level, stepsDone - 1);
}

void PartitionedConvolver::outputOfSet (const PartitionSet& set, int channel, int count, float* out) const noexcept
{
    LevelAdds adds;
    for (int l = 0; l < levelCount; ++l)
        adds.blocks[adds.count++] = set.levelOutput[l][channel].data() + levels[l].position;
    headFilter (set.paths[channel].headTaps.data(), history[channel].data() + historyEnd - (headSize - 1), count, adds, out);
}

// The window of a level's last completed block: its 2P inputs up to the level's last boundary.
const float* PartitionedConvolver::levelWindow (int channel, int level) const noexcept
{
    return history[channel].data() + historyEnd - levels[level].position - layout[level].fftSize;
}

// Samples to the next event of a level: its block boundary, or a deferred level's next step
// (at 32 samples past each multiple of 64).
int PartitionedConvolver::eventDistance (int level) const noexcept
{
    const int position = levels[level].position;
    const int toBoundary = layout[level].partitionSize - position;
    if (! layout[level].deferred())
        return toBoundary;
    const int toStep = (stepSize / 2 - position) & (stepSize - 1);
    return std::min (toBoundary, toStep == 0 ? stepSize : toStep);
}

void PartitionedConvolver::runSpan (float* const* channels, int start, int length, bool crossfade) noexcept
{
    const int newSet = 1 - activeSet;
    while (length > 0)
    {
        // Cut at the next event of every level, and at most one head block long.
        int m = std::min (length, headSize);
        for (int l = 0; l < levelCount; ++l)
            m = std::min (m, eventDistance (l));

        if (historyEnd + m > kHistoryCapacity)
        {
            // Keep what the windows and the direct filter still read, moved by a multiple of 64
            // so that every window stays aligned.
            const int from = (historyEnd - kHistoryKeep) / 64 * 64;
            for (int c = 0; c < numChannels; ++c)
            {
                float* h = history[c].data();
                std::memmove (h, h + from, sizeof (float) * (size_t) (historyEnd - from));
            }
            historyEnd -= from;
        }
        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = channels[c] + start;
            std::copy (x, x + m, history[c].data() + historyEnd);
        }

        if (! crossfade)
        {
            for (int c = 0; c < numChannels; ++c)
                outputOfSet (sets[activeSet], c, m, channels[c] + start);
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                outputOfSet (sets[activeSet], c, m, spanOld[c]);
                outputOfSet (sets[newSet], c, m, spanNew[c]);
            }
            const float denominator = (float) (fadeLength < 2 ? 1 : fadeLength - 1);
            for (int j = 0; j < m; ++j)
            {
                const float x = (float) (fadePosition + j) / denominator;
                const float w = (3.0f - 2.0f * x) * (x * x);
                for (int c = 0; c < numChannels; ++c)
                    channels[c][start + j] = spanOld[c][j] * (1.0f - w) + spanNew[c][j] * w;
            }
            fadePosition += m;
        }

        historyEnd += m;
        for (int l = 0; l < levelCount; ++l)
        {
            auto& lv = levels[l];
            lv.position += m;
            if (lv.position == layout[l].partitionSize)
            {
                lv.position = 0;
                if (layout[l].deferred())
                    onDeferredBoundary (l);
                else
                    onLevelBlock (l, crossfade);
            }
            else if (layout[l].deferred() && (lv.position & (stepSize - 1)) == stepSize / 2)
            {
                onDeferredStep (l, lv.position / stepSize);
            }
        }

        start += m;
        length -= m;
    }
}

// The blocks now playing, computed for a set that has not been computing them.
void PartitionedConvolver::computeCurrentOutputs (int setIndex) noexcept
{
    auto& set = sets[setIndex];
    for (int l = 0; l < levelCount; ++l)
    {
        if (! layout[l].deferred())
        {
            convolveLevel (set, l, previousSlot (l));
            continue;
        }
        // The block now playing was summed over the last period, from the inputs before the
        // held window.
        for (int c = 0; c < numChannels; ++c)
        {
            float* out = set.levelOutput[l][c].data();
            if (set.paths[c].levelPartitions[l] == 0 || levels[l].blocksSinceClear < 2)
            {
                std::fill (out, out + layout[l].partitionSize, 0.0f);
                continue;
            }
            sumPartitions (set, l, c, levels[l].heldSlot, 1, accumulator.data());
            inverseInto (l, accumulator.data(), out);
        }
    }
}

void PartitionedConvolver::startSwitch() noexcept
{
    fadePosition = 0;
    fadeLength = defaultFadeLength;
    const int n = 1 - activeSet;
    decideSpreadCount (n);
    for (int l = 0; l < levelCount; ++l)
        if (layout[l].deferred())
            joinDeferred (sets[n], l);

    // A long new IR builds its blocks over one period of the largest level while the old set
    // plays on; otherwise (or with nothing heard yet) the blocks now playing are computed at once.
    warming = spreadCount[n] > 0 && ! historyFresh;
    if (warming)
        warmCountdown = layout[levelCount - 1].partitionSize;
    else
        computeCurrentOutputs (n);
    switchState.store (Switching, std::memory_order_relaxed);
}

void PartitionedConvolver::finishWarmUp() noexcept
{
    // The deferred levels' blocks are complete by now; the others are computed here.
    const int n = 1 - activeSet;
    for (int l = 0; l < levelCount; ++l)
        if (! layout[l].deferred())
            convolveLevel (sets[n], l, previousSlot (l));
    warming = false;
    fadePosition = 0;
}

void PartitionedConvolver::process (float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0 || ! layoutValid)
        return;

    // Acquire: a Ready here makes the inactive set's contents visible to this thread.
    const int state = switchState.load (std::memory_order_acquire);
    if (state == Idle)
    {
        runSpan (channels, 0, numSamples, false);
        return;
    }
    if (state == Ready)
        startSwitch();

    const int n = 1 - activeSet;
    int i = 0;
    while (i < numSamples)
    {
        if (warming)
        {
            if (warmCountdown == 0)
            {
                finishWarmUp();
                continue;
            }
            const int span = std::min (numSamples - i, warmCountdown);
            runSpan (channels, i, span, false);
            warmCountdown -= span;
            i += span;
        }
        else
        {
            const int span = std::min (numSamples - i, fadeLength - fadePosition);
            runSpan (channels, i, span, true);
            i += span;
            if (fadePosition >= fadeLength)
            {
                sets[activeSet].computing = false;
                activeSet = n;
                // Release: publishes the new activeSet before the message thread may write the old set.
                switchState.store (Idle, std::memory_order_release);
                runSpan (channels, i, numSamples - i, false);
                return;
            }
        }
    }
}

void PartitionedConvolver::clearState() noexcept
{
    // Silence before the clear: the windows and the direct filter read zeros there.
    for (auto& h : history)
        std::fill (h.data(), h.data() + std::min (h.size(), (size_t) kHistoryKeep), 0.0f);
    historyEnd = kHistoryKeep;
    // The spectra rings keep their contents: inputs from before the clear are never summed.
    for (int l = 0; l < std::max (0, levelCount); ++l)
    {
        auto& lv = levels[l];
        lv.position = kStartPosition[l];
        lv.ringSlot = 0;
        lv.heldSlot = 0;
        lv.blocksSinceClear = 0;
        for (auto& set : sets)
        {
            for (int c = 0; c < 2; ++c)
            {
                set.levelOutput[l][c].clear();
                set.levelNext[l][c].clear();
            }
            set.productsDone[l] = set.inversesDone[l] = set.firstStep[l] = 0;
        }
    }
    warming = false;
    historyFresh = true;
}

void PartitionedConvolver::completeSwitch() noexcept
{
    if (switchState.load (std::memory_order_acquire) == Idle)
        return;
    sets[activeSet].computing = false;
    activeSet = 1 - activeSet;
    sets[activeSet].computing = true;
    decideSpreadCount (activeSet);
    fadePosition = 0;
    switchState.store (Idle, std::memory_order_release);
}

void PartitionedConvolver::restart (std::uint64_t newestIr) noexcept
{
    clearState();
    completeSwitch();

    auto& set = sets[activeSet];
    if (set.irNumber >= newestIr)
        return;
    for (auto& path : set.paths)
    {
        std::fill (path.headTaps.begin(), path.headTaps.end(), 0.0f);
        for (auto& n : path.levelPartitions)
            n = 0;
    }
    set.pathCount = 0;
    decideSpreadCount (activeSet);
}
