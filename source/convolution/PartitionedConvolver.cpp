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

// Direct filter over a span: out[j] = sum_i taps[i] * history[j + i], i = 0 .. 127, in
// ascending i for every j. Every path below keeps that order per output (plain multiplies
// and adds, no fused operations), so the result is the same whichever path computes an
// output, and so it does not depend on how blocks are cut.
void headFilterPortable (const float* taps, const float* history, int count, float* out) noexcept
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
        _mm_storeu_ps (out + j, acc);
    }
#endif
    for (; j < count; ++j)
    {
        float acc = 0.0f;
        const float* h = history + j;
        for (int i = 0; i < PartitionedConvolver::headSize; ++i)
            acc = acc + taps[i] * h[i];
        out[j] = acc;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
// The same sums eight lanes wide where the processor has AVX (still no fused multiply-add).
__attribute__ ((target ("avx"))) void headFilterAvx (const float* taps, const float* history, int count, float* out) noexcept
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
        _mm256_storeu_ps (out + j, acc);
    }
    _mm256_zeroupper();
    headFilterPortable (taps, history + j, count - j, out + j);
}

const bool cpuHasAvx = [] {
    __builtin_cpu_init();  // static initialisers may run before the library's own detection
    return __builtin_cpu_supports ("avx") != 0;
}();

void headFilter (const float* taps, const float* history, int count, float* out) noexcept
{
    if (cpuHasAvx)
        headFilterAvx (taps, history, count, out);
    else
        headFilterPortable (taps, history, count, out);
}
#else
void headFilter (const float* taps, const float* history, int count, float* out) noexcept
{
    headFilterPortable (taps, history, count, out);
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

    // Level table: 128, 256, 512 and 1024-sample levels of one partition, then u partitions of 2048.
    const int u = std::max (1, (maxLength - 1) / kLastPartitionSize);
    for (auto& row : layout)
        row = LevelLayout {};
    int coverage = headSize, count = 0;
    while (count < kLevelRows && maxLength > coverage)
    {
        const int p = headSize << count;
        LevelLayout row;
        row.partitionSize = p;
        row.maxPartitions = (count == kLevelRows - 1) ? u : 1;
        row.offset = p;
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
    spectrumScratch.assign ((size_t) maxStride, 0.0f);
    accumulator.assign ((size_t) maxStride, 0.0f);
    timeScratch.assign ((size_t) maxFft, 0.0f);
    uploadScratch.assign ((size_t) maxFft, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        if (c < numChannels)
            headHistory[c].assign (2 * headSize, 0.0f);
        else
            headHistory[c].release();
        headPosition[c] = 0;
    }

    for (int l = 0; l < maxLevels; ++l)
    {
        auto& lv = levels[l];
        lv.position = 0;
        lv.ringSlot = 0;
        if (l < levelCount)
        {
            const auto& row = layout[l];
            if (! lv.fft.prepare (row.fftSize) || ! lv.uploadFft.prepare (row.fftSize))
                return false;
            for (int c = 0; c < 2; ++c)
            {
                if (c < numChannels)
                {
                    lv.input[c].assign ((size_t) row.fftSize, 0.0f);
                    lv.spectra[c].assign ((size_t) row.maxPartitions * (size_t) row.spectrumStride, 0.0f);
                }
                else
                {
                    lv.input[c].release();
                    lv.spectra[c].release();
                }
            }
        }
        else
        {
            lv.fft.release();
            lv.uploadFft.release();
            for (int c = 0; c < 2; ++c)
            {
                lv.input[c].release();
                lv.spectra[c].release();
            }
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
                if (l < levelCount)
                    set.levelOutput[l][c].assign ((size_t) layout[l].partitionSize, 0.0f);
                else
                    set.levelOutput[l][c].release();
            }
    }

    distributedLevel = -1;
    if (levelCount > 0)
    {
        const int c = layout[levelCount - 1].maxPartitions;
        if (c >= 2 && (c - 1) * (mono ? 1 : 4) >= 64)
            distributedLevel = levelCount - 1;
    }
    for (int c = 0; c < 2; ++c)
    {
        const bool used = distributedLevel >= 0 && c < numChannels;
        const size_t stride = used ? (size_t) layout[distributedLevel].spectrumStride : 0;
        for (int s = 0; s < 2; ++s)
        {
            if (used)
                spreadAccumulators[s][c].assign (stride, 0.0f);
            else
                spreadAccumulators[s][c].release();
        }
        if (used)
            warmAccumulators[c].assign (stride, 0.0f);
        else
            warmAccumulators[c].release();
    }

    for (int s = 0; s < 2; ++s)
        spreadCount[s] = spreadDone[s] = spreadRemainder[s] = 0;
    warmDone = warmRemainder = warmRingSlot = warmCountdown = 0;
    warming = newSetSpreading = false;
    historyFresh = true;
    activeSet = 0;
    fadePosition = 0;
    fadeLength = defaultFadeLength;
    switchState.store (Idle, std::memory_order_release);
    layoutValid = true;
    return true;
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
    return r < 0 ? r + layout[level].maxPartitions : r;
}

void PartitionedConvolver::decideSpreadCount (int setIndex) noexcept
{
    spreadCount[setIndex] = 0;
    if (distributedLevel < 0)
        return;
    const auto& set = sets[setIndex];
    const int paths = mono ? 1 : set.pathCount;
    const int m = set.paths[0].levelPartitions[distributedLevel];
    if (paths >= 1 && m >= 2 && paths * (m - 1) >= 64)
        spreadCount[setIndex] = m - 1;
}

void PartitionedConvolver::convolveLevel (PartitionSet& set, int level, int ringSlot) noexcept
{
    const auto& row = layout[level];
    auto& lv = levels[level];
    const size_t stride = (size_t) row.spectrumStride;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& path = set.paths[c];
        float* out = set.levelOutput[level][c].data();
        const int n = path.levelPartitions[level];
        if (n == 0)
        {
            std::fill (out, out + row.partitionSize, 0.0f);
            continue;
        }
        std::fill (accumulator.data(), accumulator.data() + stride, 0.0f);
        for (int j = 0; j < n; ++j)
        {
            int r = ringSlot - j;
            if (r < 0)
                r += row.maxPartitions;
            lv.fft.convolveAccumulate (lv.spectra[c].data() + (size_t) r * stride,
                                       path.levelSpectra[level].data() + (size_t) j * stride,
                                       accumulator.data());
        }
        lv.fft.inverse (accumulator.data(), timeScratch.data());
        std::copy (timeScratch.data() + row.partitionSize, timeScratch.data() + row.fftSize, out);
    }
}

void PartitionedConvolver::accumulatePartition (const PartitionSet& set, int partition, int ringSlot, float* acc0, float* acc1) noexcept
{
    const int d = distributedLevel;
    const size_t stride = (size_t) layout[d].spectrumStride;
    auto& lv = levels[d];
    lv.fft.convolveAccumulate (lv.spectra[0].data() + (size_t) ringSlot * stride,
                               set.paths[0].levelSpectra[d].data() + (size_t) partition * stride, acc0);
    if (! mono)
        lv.fft.convolveAccumulate (lv.spectra[1].data() + (size_t) ringSlot * stride,
                                   set.paths[1].levelSpectra[d].data() + (size_t) partition * stride, acc1);
}

void PartitionedConvolver::finishDistributedLevel (PartitionSet& set, float* acc0, float* acc1, int ringSlot) noexcept
{
    const int d = distributedLevel;
    const auto& row = layout[d];
    accumulatePartition (set, 0, ringSlot, acc0, acc1);
    for (int c = 0; c < numChannels; ++c)
    {
        levels[d].fft.inverse (c == 0 ? acc0 : acc1, timeScratch.data());
        std::copy (timeScratch.data() + row.partitionSize, timeScratch.data() + row.fftSize,
                   set.levelOutput[d][c].data());
    }
}

void PartitionedConvolver::onLevelBlock (int level, bool bothSets) noexcept
{
    auto& lv = levels[level];
    const auto& row = layout[level];
    const size_t stride = (size_t) row.spectrumStride;

    for (int c = 0; c < numChannels; ++c)
    {
        lv.fft.forward (lv.input[c].data(), spectrumScratch.data());
        std::copy (spectrumScratch.data(), spectrumScratch.data() + stride, lv.spectra[c].data() + (size_t) lv.ringSlot * stride);
    }

    const int setsToRun[2] = { activeSet, 1 - activeSet };
    const int runCount = bothSets ? 2 : 1;
    for (int k = 0; k < runCount; ++k)
    {
        const int s = setsToRun[k];
        if (level == distributedLevel)
        {
            if (spreadCount[s] < 1)
                convolveLevel (sets[s], level, lv.ringSlot);
            else
                finishDistributedLevel (sets[s], spreadAccumulators[s][0].data(), spreadAccumulators[s][1].data(), lv.ringSlot);
            historyFresh = false;
        }
        else
        {
            convolveLevel (sets[s], level, lv.ringSlot);
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        float* in = lv.input[c].data();
        std::memmove (in, in + row.partitionSize, sizeof (float) * (size_t) row.partitionSize);
    }

    lv.ringSlot = (lv.ringSlot + 1 == row.maxPartitions) ? 0 : lv.ringSlot + 1;

    if (level == distributedLevel)
        for (int k = 0; k < runCount; ++k)
        {
            const int s = setsToRun[k];
            if (spreadCount[s] > 0)
            {
                for (int c = 0; c < numChannels; ++c)
                    spreadAccumulators[s][c].clear();
                spreadDone[s] = 0;
                spreadRemainder[s] = 0;
            }
        }
}

void PartitionedConvolver::spreadStep (int setIndex, int span) noexcept
{
    const int m = spreadCount[setIndex];
    if (m <= 0 || spreadDone[setIndex] >= m)
        return;
    const int d = distributedLevel;
    const int p = layout[d].partitionSize;
    const int c = layout[d].maxPartitions;
    const long long x = (long long) span * m + spreadRemainder[setIndex];
    const int q = (int) (x / p);
    spreadRemainder[setIndex] = (int) (x % p);
    const int k = std::min (q, m - spreadDone[setIndex]);
    for (int i = 0; i < k; ++i)
    {
        const int done = ++spreadDone[setIndex];
        int r = levels[d].ringSlot - done;
        if (r < 0)
            r += c;
        accumulatePartition (sets[setIndex], done, r, spreadAccumulators[setIndex][0].data(), spreadAccumulators[setIndex][1].data());
    }
}

void PartitionedConvolver::outputOfSet (const PartitionSet& set, int channel, int count, float* out) const noexcept
{
    headFilter (set.paths[channel].headTaps.data(), headHistory[channel].data() + headPosition[channel] + 1, count, out);
    for (int l = 0; l < levelCount; ++l)
    {
        const float* lo = set.levelOutput[l][channel].data() + levels[l].position;
        for (int j = 0; j < count; ++j)
            out[j] += lo[j];
    }
}

void PartitionedConvolver::runSpan (float* const* channels, int start, int length, bool crossfade) noexcept
{
    const int newSet = 1 - activeSet;
    while (length > 0)
    {
        // Cut at the next block boundary of the head and of every level.
        int m = std::min (length, headSize - headPosition[0]);
        for (int l = 0; l < levelCount; ++l)
            m = std::min (m, layout[l].partitionSize - levels[l].position);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* x = channels[c] + start;
            std::copy (x, x + m, headHistory[c].data() + headSize + headPosition[c]);
            for (int l = 0; l < levelCount; ++l)
                std::copy (x, x + m, levels[l].input[c].data() + layout[l].partitionSize + levels[l].position);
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

        for (int c = 0; c < numChannels; ++c)
        {
            headPosition[c] += m;
            if (headPosition[c] == headSize)
            {
                float* h = headHistory[c].data();
                std::memmove (h, h + headSize, sizeof (float) * headSize);
                headPosition[c] = 0;
            }
        }
        for (int l = 0; l < levelCount; ++l)
        {
            levels[l].position += m;
            if (levels[l].position == layout[l].partitionSize)
            {
                levels[l].position = 0;
                onLevelBlock (l, crossfade);
            }
        }

        start += m;
        length -= m;
    }
}

void PartitionedConvolver::processSteady (float* const* channels, int from, int to) noexcept
{
    const int a = activeSet;
    int i = from;
    while (i < to)
    {
        int span = to - i;
        if (spreadCount[a] > 0)
        {
            span = std::min (span, layout[distributedLevel].partitionSize - levels[distributedLevel].position);
            spreadStep (a, span);
        }
        runSpan (channels, i, span, false);
        i += span;
    }
}

void PartitionedConvolver::computeCurrentOutputs (int setIndex) noexcept
{
    for (int l = 0; l < levelCount; ++l)
    {
        if (l == distributedLevel && spreadCount[setIndex] > 0)
            for (int c = 0; c < 2; ++c)
                sets[setIndex].levelOutput[l][c].clear();
        else
            convolveLevel (sets[setIndex], l, previousSlot (l));
    }
}

void PartitionedConvolver::startSwitch() noexcept
{
    fadePosition = 0;
    fadeLength = defaultFadeLength;
    const int n = 1 - activeSet;
    decideSpreadCount (n);
    warming = false;
    newSetSpreading = false;

    if (spreadCount[n] > 0 && ! historyFresh)
    {
        // The new set's spread partitions are built over one period while the old set plays.
        warming = true;
        warmDone = 0;
        warmRemainder = 0;
        warmRingSlot = levels[distributedLevel].ringSlot;
        warmCountdown = layout[distributedLevel].partitionSize;
        for (auto& acc : warmAccumulators)
            acc.clear();
    }
    else
    {
        computeCurrentOutputs (n);
        if (spreadCount[n] > 0)
        {
            for (auto& acc : spreadAccumulators[n])
                acc.clear();
            spreadRemainder[n] = 0;
            spreadDone[n] = spreadCount[n];
        }
    }
    switchState.store (Switching, std::memory_order_relaxed);
}

void PartitionedConvolver::finishWarmUp() noexcept
{
    const int n = 1 - activeSet;
    finishDistributedLevel (sets[n], warmAccumulators[0].data(), warmAccumulators[1].data(), warmRingSlot);
    for (int l = 0; l < levelCount; ++l)
        if (l != distributedLevel)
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
        processSteady (channels, 0, numSamples);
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
            const int d = distributedLevel;
            const int p = layout[d].partitionSize;
            const int span = std::min ({ numSamples - i, warmCountdown, p - levels[d].position });

            spreadStep (activeSet, span);
            if (warmDone < spreadCount[n])
            {
                const long long x = (long long) span * spreadCount[n] + warmRemainder;
                const int q = (int) (x / p);
                warmRemainder = (int) (x % p);
                const int k = std::min (q, spreadCount[n] - warmDone);
                for (int j = 0; j < k; ++j)
                {
                    ++warmDone;
                    int r = warmRingSlot - warmDone;
                    if (r < 0)
                        r += layout[d].maxPartitions;
                    accumulatePartition (sets[n], warmDone, r, warmAccumulators[0].data(), warmAccumulators[1].data());
                }
            }
            if (newSetSpreading)
                spreadStep (n, span);

            const bool boundary = (levels[d].position + span == p);
            runSpan (channels, i, span, false);
            if (boundary)
            {
                for (int c = 0; c < numChannels; ++c)
                    spreadAccumulators[n][c].clear();
                spreadDone[n] = 0;
                spreadRemainder[n] = 0;
                newSetSpreading = true;
            }
            warmCountdown -= span;
            i += span;
        }
        else
        {
            int span = std::min (numSamples - i, fadeLength - fadePosition);
            if (distributedLevel >= 0)
                span = std::min (span, layout[distributedLevel].partitionSize - levels[distributedLevel].position);
            spreadStep (activeSet, span);
            spreadStep (n, span);
            runSpan (channels, i, span, true);
            i += span;
            if (fadePosition >= fadeLength)
            {
                activeSet = n;
                // Release: publishes the new activeSet before the message thread may write the old set.
                switchState.store (Idle, std::memory_order_release);
                processSteady (channels, i, numSamples);
                return;
            }
        }
    }
}

void PartitionedConvolver::clearState() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        headHistory[c].clear();
        headPosition[c] = 0;
    }
    for (int l = 0; l < levelCount; ++l)
    {
        auto& lv = levels[l];
        for (int c = 0; c < 2; ++c)
        {
            lv.input[c].clear();
            lv.spectra[c].clear();
        }
        lv.position = 0;
        lv.ringSlot = 0;
    }
    for (auto& set : sets)
        for (int l = 0; l < std::max (0, levelCount); ++l)
            for (auto& block : set.levelOutput[l])
                block.clear();
    for (int s = 0; s < 2; ++s)
    {
        for (auto& acc : spreadAccumulators[s])
            acc.clear();
        spreadDone[s] = spreadCount[s];
        spreadRemainder[s] = 0;
    }
    for (auto& acc : warmAccumulators)
        acc.clear();
    warming = false;
    newSetSpreading = false;
    historyFresh = true;
}

void PartitionedConvolver::completeSwitch() noexcept
{
    if (switchState.load (std::memory_order_acquire) == Idle)
        return;
    activeSet = 1 - activeSet;
    decideSpreadCount (activeSet);
    spreadDone[activeSet] = spreadCount[activeSet];
    spreadRemainder[activeSet] = 0;
    fadePosition = 0;
    switchState.store (Idle, std::memory_order_release);
}
