#include <benchmark/benchmark.h>

#include "convolution/IrSlot.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Message-thread cost of handing one stereo IR of the given length in seconds to an
// unprepared 48 kHz slot: resampling (when the rates differ) and loudness measurement.
// Any source rate should cost about what 44.1 kHz does for the same length.
void prepareIr (benchmark::State& state, double irRate)
{
    const auto length = (int) std::lround ((double) state.range (0) * irRate);
    std::mt19937 random (1);
    std::normal_distribution<float> normal;
    std::vector<float> ir[2];
    for (auto& channel : ir)
    {
        channel.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = normal (random) * std::exp (-(float) i / (0.05f * (float) irRate));
    }
    const float* channels[] = { ir[0].data(), ir[1].data() };

    for (auto _ : state)
    {
        IrSlot slot;
        slot.setImpulseResponse (channels, 2, length, irRate);
        benchmark::DoNotOptimize (slot.pendingIr.channels[0].data());
    }
    state.counters["irSeconds"] = (double) state.range (0);
}
} // namespace

// 44.1 kHz: the reference every other rate is held to.
BENCHMARK_CAPTURE (prepareIr, from44k1, 44100.0)->Arg (1)->Arg (20)->Unit (benchmark::kMillisecond);
// Fractions that repeat only after 47,999 outputs, or once per 8,017.
BENCHMARK_CAPTURE (prepareIr, from47k999, 47999.0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (prepareIr, from8017, 8017.0)->Arg (1)->Arg (20)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (prepareIr, from96k001, 96001.0)->Arg (1)->Unit (benchmark::kMillisecond);
// Same rate: loudness measurement alone.
BENCHMARK_CAPTURE (prepareIr, at48k, 48000.0)->Arg (1)->Arg (20)->Unit (benchmark::kMillisecond);
