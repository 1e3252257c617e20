#include "poweramp/PowerAmp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Stereo at 48 kHz in 128-sample blocks, the amp on with the program's default controls
// (EL34 push-pull, volume, depth, presence and tight at 5) unless a case says otherwise. The
// "realtime" counter is seconds of audio rendered per second of CPU time: above 33 means
// the amp costs under 3% of one core.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

/** A guitar-like test signal: a decaying pluck every 0.25 s over a little noise. */
std::vector<float> guitar (int n)
{
    std::vector<float> v ((size_t) n);
    unsigned seed = 12345u;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double t = (double) (i % 12000) / kRate;
        const double pluck = std::exp (-6.0 * t) * (std::sin (2.0 * 3.141592653589793 * 110.0 * t)
                                                    + 0.5 * std::sin (2.0 * 3.141592653589793 * 220.7 * t));
        v[(size_t) i] = (float) (0.4 * pluck) + ((float) ((seed >> 8) & 0xffff) / 32768.0f - 1.0f) * 0.002f;
    }
    return v;
}

quillstrand::poweramp::PowerAmp::Controls programDefaults()
{
    quillstrand::poweramp::PowerAmp::Controls c;
    c.tube = 1;
    c.topology = 0;
    c.volume = c.depth = c.presence = c.tight = 5.0f;
    return c;
}

void runAmp (benchmark::State& state, quillstrand::poweramp::PowerAmp::Controls controls,
             SimdLevel width = widestSimdLevel())
{
    quillstrand::poweramp::PowerAmp amp;
    amp.prepare (kRate, kBlock, 2);
    amp.setSimdLevel (width);
    const int length = 48000;
    const auto source = guitar (length);
    std::vector<float> l (kBlock), r (kBlock);
    float* channels[2] { l.data(), r.data() };
    int position = 0;
    for (auto _ : state)
    {
        std::copy (source.begin() + position, source.begin() + position + kBlock, l.begin());
        std::copy (source.begin() + position, source.begin() + position + kBlock, r.begin());
        benchmark::DoNotOptimize (amp.process (channels, 2, kBlock, controls));
        benchmark::ClobberMemory();
        position = (position + kBlock) % (length - kBlock);
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

static void powerAmpDefault (benchmark::State& state)
{
    runAmp (state, programDefaults());
    state.SetLabel ("EL34 push-pull, 16x");
}
BENCHMARK (powerAmpDefault);

static void powerAmpTube (benchmark::State& state)
{
    auto c = programDefaults();
    c.tube = (int) state.range (0) / 2;
    c.topology = (std::uint8_t) (state.range (0) % 2);
    runAmp (state, c);
    static const char* names[8] { "6L6 PP", "6L6 SE", "EL34 PP", "EL34 SE", "EL84 PP", "EL84 SE", "KT88 PP", "KT88 SE" };
    state.SetLabel (names[state.range (0)]);
}
BENCHMARK (powerAmpTube)->DenseRange (0, 7);

// The default sound at each vector width the processor runs (0 scalar, 1 SSE2, 2 AVX2);
// every width gives the same bits.
static void powerAmpWidth (benchmark::State& state)
{
    const auto width = (SimdLevel) state.range (0);
    if (usableSimdLevel (width) != width)
    {
        state.SkipWithError ("this processor does not run that width");
        return;
    }
    runAmp (state, programDefaults(), width);
    static const char* names[3] { "scalar", "SSE2", "AVX2" };
    state.SetLabel (names[state.range (0)]);
}
BENCHMARK (powerAmpWidth)->DenseRange (0, 2);

static void powerAmpOffline (benchmark::State& state)
{
    auto c = programDefaults();
    c.stage = 3;
    runAmp (state, c);
    state.SetLabel ("EL34 push-pull, 32x offline");
}
BENCHMARK (powerAmpOffline);
