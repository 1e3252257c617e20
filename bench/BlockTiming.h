#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

/** Audio-thread load of a block process, as a share of the block's real-time duration.

    The work repeats every 2048 samples (the convolver's largest period), so a block's cost
    depends on where in that cycle it falls. `dearest` is the dearest cycle position: the
    median, over many cycles, of the blocks at one position, taken at the position where it is
    largest; the median keeps other processes' interference out of it. `mean` and `p999`
    (the 99.9th percentile of single blocks) include that interference.
*/
struct BlockLoad
{
    double mean = 0.0;
    double dearest = 0.0;
    double p999 = 0.0;
};

namespace blocktiming
{
// The thread's own CPU time, so that preemption by other processes does not count as work.
inline double threadCpuNs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1e9 * (double) ts.tv_sec + (double) ts.tv_nsec;
}

inline double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const auto middle = v.begin() + (std::ptrdiff_t) (v.size() / 2);
    std::nth_element (v.begin(), middle, v.end());
    return *middle;
}
} // namespace blocktiming

/** Runs processBlock (one block of blockSize samples at sampleRate) for `settle` seconds, then
    times it for `seconds` seconds. The cost of reading the clock itself is taken off. */
template <typename ProcessBlock>
BlockLoad measureBlockLoad (double sampleRate, int blockSize, double settle, double seconds, ProcessBlock&& processBlock)
{
    using namespace blocktiming;
    for (int b = 0; b < (int) (settle * sampleRate) / blockSize; ++b)
        processBlock();

    std::vector<double> empty (1000);
    for (auto& t : empty)
    {
        const double t0 = threadCpuNs();
        t = threadCpuNs() - t0;
    }
    const double clockCost = median (empty);

    const int period = std::max (1, 2048 / blockSize);
    const int blocks = std::max (period, (int) (seconds * sampleRate) / blockSize / period * period);
    std::vector<double> times ((size_t) blocks);
    for (auto& t : times)
    {
        const double t0 = threadCpuNs();
        processBlock();
        t = std::max (0.0, threadCpuNs() - t0 - clockCost);
    }

    const double blockNs = 1e9 * blockSize / sampleRate;
    BlockLoad load;
    double total = 0.0;
    for (double t : times)
        total += t;
    load.mean = total / (double) blocks / blockNs;

    std::vector<double> atPosition ((size_t) (blocks / period));
    for (int position = 0; position < period; ++position)
    {
        for (size_t k = 0; k < atPosition.size(); ++k)
            atPosition[k] = times[k * (size_t) period + (size_t) position];
        load.dearest = std::max (load.dearest, median (atPosition) / blockNs);
    }

    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    load.p999 = sorted[std::min (sorted.size() - 1, (size_t) (0.999 * (double) sorted.size()))] / blockNs;
    return load;
}
