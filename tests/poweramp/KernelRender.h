#pragma once

// Renders the power amp over a table of configurations. Included by the normal tests and by
// the build of the power amp with its scalar fallbacks (under another namespace name), so
// that both render with the same code.

#include "poweramp/PowerAmp.h"

#include <cmath>
#include <memory>
#include <vector>

namespace quillstrand::poweramp::kernelrender
{
struct Case
{
    double rate;
    int block;
    PowerAmp::Controls controls;
};

/** Every case of the table, output of both channels one after the other. */
inline std::vector<std::vector<float>> renderTable()
{
    std::vector<Case> cases;
    for (const int stage : { 0, 1, 2, 3 })
        for (const int tube : { 0, 1, 2, 3 })
            for (const std::uint8_t topology : { 0, 1 })
            {
                Case c { stage % 2 == 0 ? 48000.0 : 44100.0, 67 + 64 * stage, {} };
                c.controls.stage = stage;
                c.controls.tube = tube;
                c.controls.topology = topology;
                c.controls.variant = (std::uint8_t) (tube % 2);
                c.controls.volume = 2.0f + 2.0f * (float) tube;
                c.controls.asymmetry = 0.25f * (float) stage;
                c.controls.deadZone = 0.3f * (float) (tube % 2);
                c.controls.supply = tube;
                c.controls.bandwidth = 3 - stage;
                c.controls.tight = 3.0f;
                cases.push_back (c);
            }
    Case fast { 96000.0, 256, {} };
    fast.controls.presence = 8.0f;
    fast.controls.depth = 1.0f;
    cases.push_back (fast);

    std::vector<std::vector<float>> out;
    for (const auto& c : cases)
    {
        auto amp = std::make_unique<PowerAmp>();
        amp->prepare (c.rate, c.block, 2);
        const int length = 3000;
        std::vector<float> left ((size_t) length), right ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            // A rising sweep with a burst, so the followers and the supply move.
            const double t = i / c.rate;
            const double level = i > 1000 && i < 1600 ? 1.5 : 0.2;
            left[(size_t) i] = (float) (level * std::sin (2.0 * 3.14159265358979 * (100.0 + 3000.0 * t) * t * 40.0));
            right[(size_t) i] = 0.5f * left[(size_t) i] + 0.01f;
        }
        for (int start = 0; start < length; start += c.block)
        {
            const int n = std::min (c.block, length - start);
            float* ptrs[2] { left.data() + start, right.data() + start };
            amp->process (ptrs, 2, n, c.controls);
        }
        left.insert (left.end(), right.begin(), right.end());
        out.push_back (std::move (left));
    }
    return out;
}
} // namespace quillstrand::poweramp::kernelrender
