/*
 * Runs delay lines whose positions are free-running 32-bit counters past 2^31 and 2^32 and expects
 * no change in what they return. One test drives two bare rings side by side; the other renders
 * the same noise through two engines prepared alike, one of which had its counters moved forward.
 * The advance overloads do that moving, between prepare and the first render.
 */
#include "reverb/DelayRing.h"
#include "reverb/ReverbBank.h"
#include "reverb/Spring.h"
#include "reverb/Tank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace quillstrand::space::engines;

namespace
{
// Counters advanced by offset address the same ring cells as long as offset is a multiple
// of every ring's size; the rings here are at most this long.
constexpr std::uint32_t kLongestRing = 1u << 18;

void advance (DelayRing& ring, std::uint32_t offset)
{
    // Checking the size alone is enough because ring sizes are powers of two: one no larger than
    // 2^18 divides a multiple of 2^18.
    ASSERT_LE ((std::uint32_t) ring.size(), kLongestRing);
    ring.counter += offset;
}

template <size_t N>
void advance (DelayRing (&rings)[N], std::uint32_t offset)
{
    for (auto& ring : rings)
        advance (ring, offset);
}

void advance (InputStage& input, std::uint32_t offset)
{
    ASSERT_LE ((std::uint32_t) input.ring.size(), kLongestRing);
    input.counter += offset;
}

void advance (Tank& t, std::uint32_t offset)
{
    advance (t.input, offset);
    advance (t.diffusers, offset);
    advance (t.lines[0], offset);
    advance (t.lines[1], offset);
    advance (t.plateAllpass, offset);
    advance (t.earlyRing, offset);
}

void advance (Spring& s, std::uint32_t offset)
{
    advance (s.input, offset);
    advance (s.lineA, offset);
    advance (s.lineB, offset);
    advance (s.hfLine0, offset);
    advance (s.hfLine1, offset);
}

// A burst of noise, then silence, long enough for the counters to pass their limit.
std::vector<float> render (Engine& e, int length)
{
    std::vector<float> in ((size_t) length, 0.0f), outL ((size_t) length), outR ((size_t) length), out;
    std::uint32_t seed = 1;
    for (int i = 0; i < 4800; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the noise lies in [-0.5, 0.5).
        in[(size_t) i] = (float) (seed >> 8) / 16777216.0f - 0.5f;
    }
    for (int start = 0; start < length; start += 333)
    {
        const int n = std::min (333, length - start);
        e.process (in.data() + start, in.data() + start, outL.data() + start, outR.data() + start, n);
    }
    // Left is followed by right, so a single vector comparison covers both channels.
    out = outL;
    out.insert (out.end(), outR.begin(), outR.end());
    return out;
}
} // namespace

TEST (DelayRing, ReadsAcrossTheCounterWrap)
{
    DelayRing fresh, wrapping;
    fresh.allocate (16);
    wrapping.allocate (16);
    // The 21st write takes this counter to 0, so later reads reach back over the wrap while the
    // other ring counts on from a low value.
    wrapping.counter = 0xffffffffu - 20;

    for (int i = 0; i < 64; ++i)
    {
        fresh.writeFlushed ((float) i);
        wrapping.writeFlushed ((float) i);
        for (int delay = 1; delay < 12; ++delay)
        {
            ASSERT_EQ (wrapping.readInteger (delay), fresh.readInteger (delay)) << i << " " << delay;
            ASSERT_EQ (wrapping.readCubic (delay + 0.375), fresh.readCubic (delay + 0.375)) << i << " " << delay;
        }
    }
}

// Counters that pass 2^31 (12 hours at 48 kHz) and 2^32 change nothing in the output.
TEST (DelayRing, EnginesRunOnPastTheirCounterLimits)
{
    const int length = (int) kLongestRing + 4096;
    // Both offsets are multiples of 2^18 that stop 2^18 short of a limit. A counter starting at 0
    // gets there after 262144 of the 266240 samples, which leaves 4096 rendered beyond it.
    for (const std::uint32_t offset : { (1u << 31) - kLongestRing, 0u - kLongestRing })
    {
        for (int mode : { 0, 4 })
        {
            auto reference = std::make_unique<Tank>(), shifted = std::make_unique<Tank>();
            reference->prepare (ReverbBank::tankConfig (mode), 48000.0);
            shifted->prepare (ReverbBank::tankConfig (mode), 48000.0);
            advance (*shifted, offset);
            EXPECT_TRUE (render (*shifted, length) == render (*reference, length)) << "tank mode " << mode << " offset " << offset;
        }

        auto reference = std::make_unique<Spring>(), shifted = std::make_unique<Spring>();
        reference->prepare (48000.0);
        shifted->prepare (48000.0);
        advance (*shifted, offset);
        EXPECT_TRUE (render (*shifted, length) == render (*reference, length)) << "spring offset " << offset;
    }
}
