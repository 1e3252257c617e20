/*
 * Recomputes the plate tank's output as a reference, with small building blocks that the plain
 * spring shares. A sample passes the front, a bandwidth filter and a chain of allpasses, then
 * enters two halves that feed each other; the outputs are sums of taps read from their rings. The
 * prepared tank is held by reference and read on each sample, so it must outlive this object and
 * stay unchanged. The order and precision of the arithmetic are part of the result: regrouping a
 * sum or widening a float can change the last bits and break the comparison.
 */
#pragma once

// A plain, per-sample rendering of the plate tank: every step in the algorithm's own order,
// one sample at a time, no chunks, no vectors. It takes what preparation and the decay
// setting worked out (lengths, coefficients, seeds, tap tables) from a prepared tank and
// keeps its own signal state, so it can be held against the engine's output bit for bit.
// Slow on purpose.

#include "reverb/Tank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plainreverb
{
inline float flushed (float v)
{
    // Exactly 1e-15 is kept, small negative values become +0.0, and NaN passes through because the
    // comparison is false.
    return std::abs (v) < 1e-15f ? 0.0f : v;
}

// A circular buffer whose counter names the next cell to write, so delay 1 is the newest sample.
// The size must be a power of two, since the mask is size - 1.
struct Ring
{
    std::vector<float> data;
    std::uint32_t mask = 0, counter = 0;

    explicit Ring (size_t size = 16) : data (size, 0.0f), mask ((std::uint32_t) size - 1) {}

    // Unsigned wrap makes this work below zero: counter 2 and delay 5 in 16 cells give cell 13.
    // Delay 0 is the oldest cell, the one about to be overwritten.
    float at (int delay) const { return data[(counter - (std::uint32_t) delay) & mask]; }

    // Catmull-Rom through the samples at delays i - 1 .. i + 2, in double, rounded to float.
    float cubic (double p) const
    {
        // For p = 5.25 this gives i = 5 and f = 0.25, a quarter of the way from delay 5 to delay
        // 6, using delays 4 to 7. From p = 2 upwards the nearest read is delay 1, so the oldest
        // cell is not mistaken for a new one.
        const int i = (int) p;
        const double f = p - i;
        const double ym1 = at (i - 1), y0 = at (i), y1 = at (i + 1), y2 = at (i + 2);
        const double c1 = 0.5 * (y1 - ym1);
        const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
        const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
        return (float) (y0 + f * (c1 + f * (c2 + f * c3)));
    }

    void write (float v) { data[counter & mask] = flushed (v); ++counter; }

    // A Schroeder allpass of gain g over the whole ring length n.
    float allpass (float x, float g, int n)
    {
        // Read before the write, which moves the counter on; afterwards the same n would reach one
        // sample less far back.
        const float d = at (n);
        const float w = flushed (x - g * d);
        write (w);
        return d + g * w;
    }
};

// A smooth random path: it glides from one random target to the next over segments of random
// length.
struct Walk
{
    std::uint32_t state = 1, seed = 1;
    double rate = 48000.0, from = 0.0, to = 0.0, minimum = 0.5, span = 1.5;
    // Position starts equal to length, so the first step draws a target at once and the path
    // leaves from 0.
    int length = 1, position = 1;

    static Walk of (const quillstrand::space::engines::RandomWalk& w)
    {
        Walk p;
        // The walk restarts from its seed, so it matches only a source walk that has not been
        // stepped yet.
        p.seed = p.state = w.seed;
        p.rate = w.sampleRate;
        p.minimum = w.minimumTime;
        p.span = w.spanTime;
        return p;
    }

    static std::uint32_t xorshift (std::uint32_t s)
    {
        // A non-zero state never becomes zero here, but zero would stay zero, so the seed must not
        // be 0.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }

    double step()
    {
        if (position >= length)
        {
            from = to;
            state = xorshift (state);
            // Maps the 32-bit state to the range -1 to 1; 2^31 gives 0.
            to = 2.0 * state * (1.0 / 4294967296.0) - 1.0;
            state = xorshift (state);
            // With the default times and rate a segment lasts from 24000 to just under 96000
            // samples. The target is drawn before the length, and swapping the draws would give
            // another path.
            length = (int) ((state * (1.0 / 4294967296.0) * span + minimum) * rate);
            position = 0;
        }
        const double t = (double) position / length;
        ++position;
        // The quintic has zero slope and curvature at both ends, so segments join without a kink.
        // At t = 0.5 the weight is 0.125 * 4 = 0.5.
        return from + (to - from) * (t * t * t * (t * (6.0 * t - 15.0) + 10.0));
    }
};

// The second-order section in the form every engine runs it.
struct Section
{
    double a1 = 0, a2 = 0, a3 = 0, m0 = 1, m1 = 0, m2 = 0;
    // The state is float although the arithmetic is double, and this rounding on each sample is
    // part of the matched bits.
    float ic1 = 0, ic2 = 0;

    static Section of (const SvfStage& s) { return { s.a1, s.a2, s.a3, s.m0, s.m1, s.m2, 0.0f, 0.0f }; }

    double process (double x)
    {
        const double e = x - ic2;
        const double band = a1 * ic1 + a2 * e;
        const double low = a3 * e + (a2 * ic1 + ic2);
        // Both outputs are worked out from the old states before either state is replaced.
        ic1 = (float) (2 * band - ic1);
        ic2 = (float) (2 * low - ic2);
        return m2 * low + (m0 * x + m1 * band);
    }

    void sanitise()
    {
        // One non-finite state clears both, because each feeds the other on the next sample.
        if (! std::isfinite (ic1) || ! std::isfinite (ic2))
            ic1 = ic2 = 0.0f;
        if (std::abs (ic1) < 1e-15f) ic1 = 0.0f;
        if (std::abs (ic2) < 1e-15f) ic2 = 0.0f;
    }
};

// The shared front: mono sum, pre-delay, the 12 dB/oct high-pass (the variant the engines run).
struct Front
{
    Ring ring;
    int preDelay = 1;
    Section hp;

    explicit Front (const quillstrand::space::engines::InputStage& s)
        : ring (s.ring.size()), preDelay (s.preDelay), hp (Section::of (s.hp12)) {}

    float process (float left, float right)
    {
        const float m = (left + right) * 0.5f;
        // Read before the write, so a pre-delay of 1 returns the previous sample's mono sum.
        const float d = ring.at (preDelay);
        ring.write (m);
        return (float) hp.process (d);
    }
};

class PlainTank
{
public:
    using Tank = quillstrand::space::engines::Tank;

    explicit PlainTank (const Tank& t) : front (t.input), c (t)
    {
        // Rings are constructed with 16 cells and replaced here by empty ones of the engine's
        // sizes.
        for (int k = 0; k < 4; ++k)
            diffusers[k] = Ring ((size_t) t.diffusers[k].size());
        for (int h = 0; h < 2; ++h)
            for (int k = 0; k < 4; ++k)
                lines[h][k] = Ring ((size_t) t.lines[h][k].size());
        for (int k = 0; k < 8; ++k)
            plate[k] = Ring ((size_t) t.plateAllpass[k].size());
        early = Ring ((size_t) t.earlyRing.size());

        for (int s = 0; s < 2; ++s)
        {
            excursionWalk[s] = Walk::of (t.excursionWalk[s]);
            for (const auto& w : t.tapWalks[s])
                tapWalks[s].push_back (Walk::of (w));
            for (const auto& w : t.earlyWalks[s])
                earlyWalks[s].push_back (Walk::of (w));
        }
        for (int k = 0; k < 6; ++k)
            wanderA[k] = Walk::of (t.wanderA[k]);
        for (int k = 0; k < 14; ++k)
            wanderB[k] = Walk::of (t.wanderB[k]);

        // The smoothed values start on their targets, so the first sample already uses the full
        // settings with no fade from zero.
        excursion = t.excursionTarget;
        depthA = t.wanderATarget;
        depthB = t.wanderBTarget;
        earlyDepth = t.earlyDepthTarget;
        tapModScale = t.tapModScaleTarget;
    }

    void process (float inL, float inR, float& outL, float& outR)
    {
        // Input stage and bandwidth.
        const float x = front.process (inL, inR);
        bandwidthState = flushed (c.bandwidth * x + (1.0f - c.bandwidth) * bandwidthState);
        float d = bandwidthState;
        if (c.customBandwidth)
        {
            // Transposed direct form, coefficients and arithmetic in float.
            const float y = (float) c.bwB0 * x + z1;
            z1 = flushed ((float) c.bwB1 * x - (float) c.bwA1 * y);
            d = y;
        }

        // Input path.
        if (c.plateChain)
        {
            const float g = c.plateFirstOrderCoef;
            // Twenty first-order allpasses in series, each with a single value of memory.
            for (auto& z : firstOrder)
            {
                const float y = g * d + z;
                z = flushed (d - g * y);
                d = y;
            }
            for (int k = 0; k < 8; ++k)
                d = plate[k].allpass (d, c.plateAllpassGain, c.plateAllpassLength[k]);
        }
        else
        {
            const float gains[4] { c.inputDiffusion1, c.inputDiffusion1, c.inputDiffusion2, c.inputDiffusion2 };
            for (int k = 0; k < 4; ++k)
                d = diffusers[k].allpass (d, gains[k], c.diffuserLength[k]);
        }

        // Early cluster.
        float earlyOut[2] {};
        const bool earlyOn = ! c.earlyPosition[0].empty();
        if (earlyOn)
        {
            earlyDepth = towards (earlyDepth, c.earlyDepthTarget, c.smooth500);
            // At least 1, since it divides below. With 3, taps 0 to 2 share walk 0 and taps 3 to 5
            // share walk 1; a tap without a walk of its own reads a zero and stays still.
            const int perWalk = std::max (1, c.config.earlyTapsPerMod);
            for (int s = 0; s < 2; ++s)
            {
                double walk[16] {};
                for (size_t k = 0; k < earlyWalks[s].size() && k < 16; ++k)
                    walk[k] = earlyWalks[s][k].step();
                float sum = 0.0f;
                for (size_t j = 0; j < c.earlyPosition[s].size(); ++j)
                {
                    const int k = std::min ((int) j / perWalk, 15);
                    sum += c.earlyGain[s][j] * early.cubic (std::max (c.earlyPosition[s][j] + earlyDepth * walk[k], 2.0));
                }
                earlyOut[s] = sum;
            }
            // Written after both sides have read, so left and right see the same ring.
            early.write (d);
        }

        // The figure-eight core.
        double v[2], a[6] {}, b[14] {};
        if (c.wander)
        {
            excursion = towards (excursion, c.excursionTarget, c.smooth50);
            depthA = towards (depthA, c.wanderATarget, c.smooth50);
            depthB = towards (depthB, c.wanderBTarget, c.smooth50);
        }
        // These two walks advance even without wander, while the ones below stand still when it is
        // off.
        v[0] = excursionWalk[0].step();
        v[1] = excursionWalk[1].step();
        if (c.wander)
        {
            for (int k = 0; k < 6; ++k)
                a[k] = depthA * wanderA[k].step();
            for (int k = 0; k < 14; ++k)
                b[k] = depthB * wanderB[k].step();
        }

        const auto read = [&] (int h, int line, double offset)
        {
            const auto& ring = lines[h][line];
            const int length = c.lineLength[h][line];
            return c.wander ? ring.cubic (length + offset) : ring.at (length);
        };

        // Both ends are read before either half writes, because each half is fed by the other.
        // Reading inside the loop would hand the second half a value one sample newer.
        const float fL = read (0, Tank::delay2, a[4]);
        const float fR = read (1, Tank::delay2, a[5]);
        const float halfInput[2] { d + c.decayGain * fR, d + c.decayGain * fL };
        const double excursionNow = c.wander ? excursion : c.excursionTarget;
        for (int h = 0; h < 2; ++h)
        {
            auto* ln = lines[h];
            const float m = ln[Tank::modAllpass].cubic (c.lineLength[h][Tank::modAllpass] + excursionNow * v[h]);
            // The signs are the reverse of those in the second allpass below: plus going into the
            // ring, minus coming out.
            const float w = flushed (halfInput[h] + c.decayDiffusion1 * m);
            ln[Tank::modAllpass].write (w);
            const float y = m - c.decayDiffusion1 * w;
            const float e = read (h, Tank::delay1, a[2 + h]);
            ln[Tank::delay1].write (y);
            damping[h] = flushed (c.damping * damping[h] + (1.0f - c.damping) * e);
            // The decay gain acts here and again on the cross feed, so a full trip through both
            // halves applies it four times: 0.5 leaves 0.0625 before damping.
            const float u = damping[h] * c.decayGain;
            const float q = read (h, Tank::allpass2, a[h]);
            const float w2 = flushed (u - c.decayDiffusion2 * q);
            ln[Tank::allpass2].write (w2);
            ln[Tank::delay2].write (flushed (w2 * c.decayDiffusion2 + q));
        }

        // The fourteen fixed taps: (half, line) of each, in the order of the tap table.
        static constexpr int tapHalf[14] { 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1 };
        static constexpr int tapLine[14] { 1, 1, 2, 3, 1, 2, 3, 1, 1, 2, 3, 1, 2, 3 };
        float t[14];
        for (int k = 0; k < 14; ++k)
        {
            const auto& ring = lines[tapHalf[k]][tapLine[k]];
            // The rings have already been written for this sample, so delay 1 is the newest value
            // and a table entry needs 1 added.
            t[k] = c.wander ? ring.cubic (std::max (c.outputTap[k] + 1 + b[k], 2.0)) : ring.at (c.outputTap[k] + 1);
        }
        outL = 0.6f * (t[0] + t[1] - t[2] + t[3] - t[4] - t[5] - t[6]);
        outR = 0.6f * (t[7] + t[8] - t[9] + t[10] - t[11] - t[12] - t[13]);

        // Tap lists replace the fixed taps.
        if (! c.taps[0].empty())
        {
            tapModScale = towards (tapModScale, c.tapModScaleTarget, c.smooth500);
            float* out[2] { &outL, &outR };
            for (int s = 0; s < 2; ++s)
            {
                float acc = 0.0f;
                for (size_t j = 0; j < c.taps[s].size(); ++j)
                {
                    const auto& tap = c.taps[s][j];
                    const auto& ring = tapRing (tap.line);
                    // A walk is stepped only for a tap with depth, and tapWalks runs parallel to
                    // the tap list.
                    const float r = tap.depth > 0.0
                                        ? ring.cubic (std::max (tap.delay + 1 + tap.depth * tapModScale * tapWalks[s][j].step(), 2.0))
                                        : ring.at (tap.delay + 1);
                    acc += tap.gain * r;
                }
                *out[s] = 0.6f * acc;
            }
        }

        // Added after the tap lists, which assign the outputs and would wipe out an earlier sum.
        if (earlyOn)
        {
            outL += earlyOut[0];
            outR += earlyOut[1];
        }

        if (c.crossMix != 0.0f)
        {
            // Both originals are saved first, or the right side would take in the already mixed
            // left. With a mix of 0.5, (1, 0) becomes (1, 0.5).
            const float l = outL, r = outR;
            outL = l + c.crossMix * r;
            outR = c.crossMix * l + r;
        }

        // The interval of 64 samples affects the bits, since tiny filter states live on until the
        // next pass.
        if (++sanitiseCounter == 64)
        {
            sanitiseCounter = 0;
            front.hp.sanitise();
        }
    }

private:
    static double towards (double current, double target, double coefficient)
    {
        // Covers a fixed share of the remaining distance: from 0 to 1 at 0.25 the values are 0.25,
        // then 0.4375. Results below the smallest normal double become zero.
        current += (target - current) * coefficient;
        return std::abs (current) < 2.2250738585072014e-308 ? 0.0 : current;
    }

    const Ring& tapRing (int line) const
    {
        // Even numbers pick the first half and odd ones the second, so 3 is allpass2 of the second
        // half. The number must lie in 0 to 5.
        static constexpr int half[6] { 0, 1, 0, 1, 0, 1 };
        static constexpr int kind[6] { Tank::delay1, Tank::delay1, Tank::allpass2, Tank::allpass2, Tank::delay2, Tank::delay2 };
        return lines[half[line]][kind[line]];
    }

    Front front;
    const Tank& c; // preparation's results; never its signal state
    Ring diffusers[4];
    Ring lines[2][4];
    Ring plate[8];
    Ring early;
    float firstOrder[20] {};
    float bandwidthState = 0.0f, z1 = 0.0f;
    float damping[2] {};
    Walk excursionWalk[2], wanderA[6], wanderB[14];
    std::vector<Walk> tapWalks[2], earlyWalks[2];
    double excursion = 0, depthA = 0, depthB = 0, earlyDepth = 0, tapModScale = 1;
    int sanitiseCounter = 0;
};
} // namespace plainreverb
