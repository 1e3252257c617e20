#pragma once

// A plain, per-sample rendering of the spring, each step in the algorithm's own order: one
// sample at a time, each of the 512 dispersion stages on its own, no vectors. Like PlainTank
// it takes preparation's and configuration's results from a prepared spring and keeps its
// own signal state. Slow on purpose. It renders settled coefficients (no amount glide).

#include "reverb/PlainTank.h"
#include "reverb/Spring.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plainreverb
{
class PlainSpring
{
public:
    using Spring = quillstrand::space::engines::Spring;

    explicit PlainSpring (const Spring& s)
        : front (s.input), c (s), stretch (s.stretch), split (s.split),
          lowPathHighPass (Section::of (s.lowPathHighPass)), highPathHighPass (Section::of (s.highPathHighPass))
    {
        for (int j = 0; j < 4; ++j)
        {
            lineA[j] = Ring ((size_t) s.lineA[j].size());
            lineB[j] = Ring ((size_t) s.lineB[j].size());
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            hfLine0[ch] = Ring ((size_t) s.hfLine0[ch].size());
            hfLine1[ch] = Ring ((size_t) s.hfLine1[ch].size());
            outputLowPass1[ch] = Section::of (s.outputLowPass1);
            outputLowPass2[ch] = Section::of (s.outputLowPass2);
        }
        // Every stage of every chain has its own memory of N_i cells.
        for (auto& chain : memory)
            for (int i = 0; i < 64; ++i)
                chain[i].assign ((size_t) (i < split ? stretch + 1 : stretch), 0.0f);
    }

    void process (float inL, float inR, float& outL, float& outR)
    {
        const auto clampInput = [] (float x) { return std::isfinite (x) ? std::clamp (x, -8.0f, 8.0f) : 0.0f; };
        const float x = front.process (clampInput (inL), clampInput (inR));

        // Saturator.
        const float o = std::clamp (x * c.invHeadroom, -3.0f, 3.0f);
        const float sat = ((o * o + 27.0f) * o / (9.0f * o * o + 27.0f)) * c.headroom;
        const double u = lowPathHighPass.process (sat);

        // Ring reads, then the eight dispersion chains (A0..A3 on lineA, B0..B3 on lineB).
        float in[8] {};
        for (int j = 0; j < c.lineCount; ++j)
        {
            in[j] = lineA[j].cubic (c.readPosition[j]);
            in[4 + j] = lineB[j].cubic (c.readPosition[j]);
        }
        float chainOut[8];
        for (int k = 0; k < 8; ++k)
            chainOut[k] = chain (k, in[k]);
        indexK = (indexK + 1) % stretch;
        indexK1 = (indexK1 + 1) % (stretch + 1);

        // Lines: output taps, tone, shelf, gain.
        static constexpr float leftWeight[4] { 1.0f, 0.0f, 0.5f, 0.35f };
        static constexpr float rightWeight[4] { 0.0f, 1.0f, -0.5f, 0.35f };
        static constexpr float inputWeight[4] { 1.0f, -1.0f, 1.0f, 1.0f };
        float sumL = 0.0f, sumR = 0.0f, f[4] {};
        for (int j = 0; j < c.lineCount; ++j)
        {
            const float y = chainOut[j];
            float z = chainOut[4 + j];
            lineB[j].write (y);
            sumL += leftWeight[j] * y;
            sumR += rightWeight[j] * y;
            if (c.toneFilter)
            {
                const auto& t = c.tone;
                const float v = t.b0 * z + s1[j];
                s1[j] = (t.b1 * z - t.a1 * v + s2[j]) + 1e-18f - 1e-18f;
                s2[j] = (t.b2 * z - t.a2 * v) + 1e-18f - 1e-18f;
                z = v;
            }
            const auto& sh = c.shelf[j];
            const float v = sh.b0 * z + shelfState[j];
            shelfState[j] = (sh.b1 * z - sh.a1 * v) + 1e-18f - 1e-18f;
            f[j] = v * c.lineGain[j];
        }

        // Rotation of the feedback by 0.4 rad.
        const float cs = 0.921061f, sn = 0.38941833f;
        const float p = sn * f[0] + cs * f[2];
        const float f0 = cs * f[0] - sn * f[2];
        const float f2 = sn * f[1] + cs * p;
        const float f1 = cs * f[1] - sn * p;
        const float fed[4] { f0, f1, f2, f[3] };
        for (int j = 0; j < c.lineCount; ++j)
            lineA[j].write (inputWeight[j] * (float) u + fed[j]);

        // High path.
        const float e = (float) highPathHighPass.process (sat);
        for (int ch = 0; ch < 2; ++ch)
        {
            float q0 = hfLine0[ch].cubic (c.hfReadPosition[ch]);
            float q1 = hfLine1[ch].cubic (c.hfReadPosition[ch]);
            for (int k = 0; k < 8; ++k)
            {
                q0 = allpassHalf (hfAllpass[ch][k], q0);
                q1 = allpassHalf (hfAllpass[ch][8 + k], q1);
            }
            hfLine1[ch].write (q0);
            hfLine0[ch].write (q1 * c.hfGain[ch] + (ch == 0 ? e : -e));
            hfState[ch] = flushed (hfState[ch] + (q0 - hfState[ch]) * c.hfCoef);
        }

        // Output.
        const float sums[2] { sumL, sumR };
        float out[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const double lowPassed = outputLowPass2[ch].process ((float) outputLowPass1[ch].process (sums[ch]));
            out[ch] = flushed (c.lowGain * (float) lowPassed + c.highGain * hfState[ch]);
        }
        outL = out[0];
        outR = out[1];

        if (++blockPosition == 64)
        {
            blockPosition = 0;
            lowPathHighPass.sanitise();
            for (int ch = 0; ch < 2; ++ch)
            {
                outputLowPass1[ch].sanitise();
                outputLowPass2[ch].sanitise();
            }
            highPathHighPass.sanitise();
            front.hp.sanitise();
        }
    }

private:
    // 64 stages (c + z^-N) / (1 + c z^-N) in normalised form, four groups of 16 with one
    // sample of delay between groups.
    float chain (int k, float in)
    {
        const float co = c.coef[k % 4], si = c.coefSin[k % 4];
        float groupOut[4];
        for (int g = 3; g >= 0; --g)
        {
            float x = g == 0 ? in : pipeline[g - 1][k];
            for (int i = 16 * g; i < 16 * g + 16; ++i)
            {
                float& cell = memory[k][i][(size_t) (i < split ? indexK1 : indexK)];
                const float z = cell;
                const float y = co * x + si * z;
                cell = (si * x - co * z) + 1e-18f - 1e-18f;
                x = y;
            }
            groupOut[g] = std::abs (x) < 1.1754944e-38f ? 0.0f : x;
            if (g < 3)
                pipeline[g][k] = groupOut[g];
        }
        return groupOut[3];
    }

    static float allpassHalf (float& state, float x)
    {
        const float z = state;
        const float w = (x + 0.5f * z) + 1e-18f - 1e-18f;
        state = w;
        return z - 0.5f * w;
    }

    Front front;
    const Spring& c; // preparation's and configuration's results; never its signal state
    int stretch, split;
    int indexK = 0, indexK1 = 0, blockPosition = 0;
    Ring lineA[4], lineB[4], hfLine0[2], hfLine1[2];
    std::vector<float> memory[8][64];
    float pipeline[3][8] {};
    float s1[4] {}, s2[4] {}, shelfState[4] {};
    Section lowPathHighPass, highPathHighPass, outputLowPass1[2], outputLowPass2[2];
    float hfAllpass[2][16] {};
    float hfState[2] {};
};
} // namespace plainreverb
