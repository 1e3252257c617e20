#include <benchmark/benchmark.h>

#include "convolution/IrSlot.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Message-thread cost of handing one mono IR of the given length to an unprepared 48 kHz
// slot: resampling (when the rates differ) and loudness measurement.
void prepareIr (benchmark::State& state, double irRate)
{
    const auto length = (int) state.range (0);
    std::mt19937 random (1);
    std::normal_distribution<float> normal;
    std::vector<float> ir ((size_t) length);
    for (int i = 0; i < length; ++i)
        ir[(size_t) i] = normal (random) * std::exp (-(float) i / (0.05f * (float) irRate));
    const float* channels[] = { ir.data() };

    for (auto _ : state)
    {
        IrSlot slot;
        slot.setImpulseResponse (channels, 1, length, irRate);
        benchmark::DoNotOptimize (slot.pendingIr.channels[0].data());
    }
    state.counters["irSeconds"] = length / irRate;
}
} // namespace

// 44.1 kHz repeats its kernel fractions every 147 outputs: the kernel cache serves them.
BENCHMARK_CAPTURE (prepareIr, from44k1, 44100.0)->Arg (44100)->Arg (441000)->Unit (benchmark::kMillisecond);
// 47,999 Hz repeats only after 47,999 outputs: the cache switches itself off.
BENCHMARK_CAPTURE (prepareIr, from47k999, 47999.0)->Arg (47999)->Unit (benchmark::kMillisecond);
// Same rate: loudness measurement alone.
BENCHMARK_CAPTURE (prepareIr, at48k, 48000.0)->Arg (48000)->Arg (480000)->Unit (benchmark::kMillisecond);
