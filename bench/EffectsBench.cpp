/*
 * Measures each reverb mode, the chorus and the delay on their own. Every benchmark prepares its
 * effect once, then per iteration copies fixed noise into the working buffers and processes one
 * block. The copy gives each call the same input, while the effect object lives on across
 * iterations.
 */
#include "processor/Chorus.h"
#include "processor/Delay.h"
#include "reverb/ReverbBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// Stereo at 48 kHz in 128-sample blocks. The "realtime" counter is seconds of audio rendered
// per second of CPU time: 100 means the effect takes 1% of one core.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

std::vector<float> noise (int n, unsigned seed)
{
    std::vector<float> v ((std::size_t) n);
    for (auto& s : v)
    {
        // Unsigned arithmetic wraps by definition, so a seed always gives the same noise. The 16
        // bits taken map 0 to -0.25, 32768 to 0 and 65535 to just under 0.25.
        seed = seed * 1664525u + 1013904223u;
        s = ((float) ((seed >> 8) & 0xffff) / 32768.0f - 1.0f) * 0.25f;
    }
    return v;
}

void setRealtimeCounter (benchmark::State& state)
{
    // Read after the loop, when the count is complete: 37500 iterations are 100 s of audio.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

static void reverbMode (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    auto bank = std::make_unique<ReverbBank>();
    bank->prepare (kRate, mode, 2.5f);
    const auto sourceL = noise (kBlock, 1), sourceR = noise (kBlock, 2);
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        l = sourceL;
        r = sourceR;
        benchmark::DoNotOptimize (bank->process (l.data(), r.data(), r.data(), kBlock, mode, 2.5f));
    }
    setRealtimeCounter (state);
    // Indexed by mode, so the names must cover the whole DenseRange below.
    static const char* names[6] { "Plate", "Hall", "Ambience", "Room", "Modulated", "Spring" };
    state.SetLabel (names[mode]);
}
BENCHMARK (reverbMode)->DenseRange (0, 5);

static void chorus (benchmark::State& state)
{
    Chorus ch;
    ch.prepare (kRate, kBlock, 2);
    ch.setParameters ({ 1.5f, 0.5f, 0.7f, 200.0f, 8.0f });
    ch.reset();
    const auto sourceL = noise (kBlock, 3), sourceR = noise (kBlock, 4);
    std::vector<float> l (kBlock), r (kBlock);
    // These pointers stay valid because the equal-sized assignments in the loop reuse the vectors'
    // storage.
    float* channels[2] { l.data(), r.data() };
    for (auto _ : state)
    {
        l = sourceL;
        r = sourceR;
        ch.process (channels, 2, kBlock);
        benchmark::DoNotOptimize (l.data());
    }
    setRealtimeCounter (state);
}
BENCHMARK (chorus);

static void delay (benchmark::State& state)
{
    Delay d;
    d.prepare (kRate, kBlock, 2);
    // Works out at about 4156.
    d.setDamping ((float) (16000.0 * std::pow (0.05, 0.45)));
    d.setSpread (10.0f);
    d.setOutputGain (1.0f);
    d.setTime (375.0f);
    d.setFeedback (0.35f);
    const auto sourceL = noise (kBlock, 5), sourceR = noise (kBlock, 6);
    std::vector<float> l (kBlock), r (kBlock);
    float* channels[2] { l.data(), r.data() };
    for (auto _ : state)
    {
        l = sourceL;
        r = sourceR;
        d.process (channels, 2, kBlock);
        benchmark::DoNotOptimize (l.data());
    }
    setRealtimeCounter (state);
}
BENCHMARK (delay);
