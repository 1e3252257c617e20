/*
 * Converts the time spent on each audio block into percentages of that block's duration and keeps
 * means, maxima, an overrun count and a ring of window peaks. prepare has to store a valid sample
 * rate first, because addBlock drops blocks while the rate is 0. The peak and sample count of the
 * open window carry over from one addBlock call to the next until the window closes.
 */
#include "appkit/LoadStats.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::appkit
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

const char* LoadStats::stageName (int index) noexcept
{
    static constexpr const char* names[] = { "CAB I", "CAB II", "POWER AMP", "CHORUS",
                                             "DELAY", "REVERB", "OTHER", "TOTAL" };
    // Index 7 is allowed and gives "TOTAL"; 8 and negative values give an empty string.
    return (index >= 0 && index <= numChainStages) ? names[index] : "";
}

LoadStats::LoadStats() noexcept = default;

void LoadStats::prepare (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate.store ((newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 0.0, relaxed);
    blockSize.store (newBlockSize > 0 ? newBlockSize : 0, relaxed);
    windowPeak.store (0.0f, relaxed);
    windowSamples.store (0, relaxed);
}

void LoadStats::addBlock (const double* stageSeconds, double elapsedSeconds, int numSamples) noexcept
{
    const double rate = sampleRate.load (relaxed);

    if (! std::isfinite (elapsedSeconds) || elapsedSeconds < 0.0 || numSamples <= 0 || rate <= 0.0)
        return;

    // 480 samples at 48000 Hz last 0.01 s, so 0.002 s of work is 20 %, and the weight of 0.01
    // moves a mean of 0 to 0.2.
    const double duration = numSamples / rate;
    const double total = elapsedSeconds * 100.0 / duration;
    const double weight = std::min (duration, 1.0); // about a one-second time constant at any block size

    // The arrays have one entry more than kMaxStages, so the total still fits behind eight stages.
    const int stages = std::clamp (stageCount.load (relaxed), 0, kMaxStages);

    auto fold = [&] (int index, double value)
    {
        const double m = mean[index].load (relaxed);
        mean[index].store ((float) (m + (value - m) * weight), relaxed);

        if ((float) value > worst[index].load (relaxed))
            worst[index].store ((float) value, relaxed);
    };

    for (int j = 0; j < stages; ++j)
    {
        const double t = stageSeconds != nullptr ? stageSeconds[j] : 0.0;
        // An unusable stage time counts as 0, so the stage's mean decays rather than freezing.
        fold (j, (std::isfinite (t) && t >= 0.0) ? t * 100.0 / duration : 0.0);
    }

    fold (stages, total);

    if (total > 100.0)
        overruns.fetch_add (1, relaxed);

    windowPeak.store (std::max (windowPeak.load (relaxed), (float) total), relaxed);

    // Widen before adding so a huge block cannot overflow the counter.
    const int64_t counted = (int64_t) windowSamples.load (relaxed) + numSamples;
    const int64_t window = std::max<int64_t> (1, (int64_t) (rate * 0.1));

    if (counted >= window)
    {
        const int32_t index = (historyIndex.load (relaxed) + 1) % kHistoryLength;
        loadHistory[index].store (windowPeak.load (relaxed), relaxed);
        historyIndex.store (index, relaxed);
        windowPeak.store (0.0f, relaxed);
        // The surplus is carried over: five blocks of 1024 make 5120, which closes a 4800-sample
        // window and leaves 320. The cap limits a huge block to one history entry, and the next
        // block then closes another.
        windowSamples.store ((int32_t) std::min (counted - window, window - 1), relaxed);
    }
    else
    {
        windowSamples.store ((int32_t) counted, relaxed);
    }
}

void LoadStats::resetPeaks() noexcept
{
    for (auto& w : worst)
        w.store (0.0f, relaxed);

    overruns.store (0, relaxed);

    for (auto& h : loadHistory)
        h.store (0.0f, relaxed);
}

float LoadStats::meanLoad (int index) const noexcept
{
    return (index >= 0 && index <= kMaxStages) ? mean[index].load (relaxed) : 0.0f;
}

float LoadStats::worstLoad (int index) const noexcept
{
    return (index >= 0 && index <= kMaxStages) ? worst[index].load (relaxed) : 0.0f;
}

float LoadStats::historyFromOldest (int i) const noexcept
{
    const int newest = historyIndex.load (relaxed);
    // i wraps instead of being rejected: 120 gives the oldest entry again and -1 the newest.
    const int index = ((newest + 1 + i) % kHistoryLength + kHistoryLength) % kHistoryLength;
    return loadHistory[index].load (relaxed);
}

} // namespace quillstrand::appkit
