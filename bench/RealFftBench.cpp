/*
 * Each iteration runs a batch of round trips through RealFft, then an equal batch through JUCE,
 * with a steady clock read around each. The two spans are summed apart and divided by the round
 * trips done, so the counters carry the comparison while the framework's own time covers both.
 */
#include "convolution/RealFft.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <random>
#include <vector>

// RealFft against juce::dsp::FFT in the same run: one forward and one inverse real
// transform each. Counters: ns per round trip for both and the ratio (juce / ours).
static void RealFftVsJuceFft (benchmark::State& state)
{
    const int n = (int) state.range (0);
    int order = 0;
    // JUCE takes the exponent, not the length: 64 gives 6 and 8192 gives 13.
    while ((1 << order) < n)
        ++order;

    RealFft ours;
    ours.prepare (n);
    juce::dsp::FFT theirs (order);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    AlignedFloatVector signal, spectrum;
    signal.assign ((size_t) n, 0.0f);
    spectrum.assign ((size_t) n, 0.0f);
    for (size_t i = 0; i < (size_t) n; ++i)
        signal[i] = d (rng);
    // JUCE transforms in place and needs room for 2n floats.
    std::vector<float> juceData ((size_t) (2 * n), 0.0f);

    // Keeps a batch near 65536 samples, so that the clock reads weigh little: 1024 rounds at n =
    // 64, 8 at 8192.
    const int batch = std::max (1, (1 << 16) / n);
    using clock = std::chrono::steady_clock;
    double oursNs = 0.0, juceNs = 0.0;
    long long rounds = 0;

    for (auto _ : state)
    {
        auto t0 = clock::now();
        for (int b = 0; b < batch; ++b)
        {
            ours.forward (signal.data(), spectrum.data());
            ours.inverse (spectrum.data(), signal.data());
        }
        auto t1 = clock::now();
        for (int b = 0; b < batch; ++b)
        {
            // The transforms overwrite their buffer, so each round starts from a new copy.
            std::copy (signal.data(), signal.data() + n, juceData.begin());
            theirs.performRealOnlyForwardTransform (juceData.data(), true);
            theirs.performRealOnlyInverseTransform (juceData.data());
        }
        auto t2 = clock::now();
        benchmark::DoNotOptimize (signal.data());
        benchmark::DoNotOptimize (juceData.data());
        oursNs += std::chrono::duration<double, std::nano> (t1 - t0).count();
        juceNs += std::chrono::duration<double, std::nano> (t2 - t1).count();
        rounds += batch;
    }

    state.counters["ours_ns"] = oursNs / (double) rounds;
    state.counters["juce_ns"] = juceNs / (double) rounds;
    // Above 1 means RealFft took less time.
    state.counters["ratio"] = juceNs / oursNs;
}
BENCHMARK (RealFftVsJuceFft)->RangeMultiplier (2)->Range (64, 8192)->Unit (benchmark::kMicrosecond);
