#include "reverb/Tank.h"

#include <algorithm>

namespace quillstrand::space::engines
{
Tank::Tank() = default;

void Tank::prepare (const TankConfig& c, double fs)
{
    config = c;
    sampleRate = fs;
    input.prepare (fs);
    reset();
}

void Tank::reset()
{
    input.reset();
}

void Tank::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    for (int i = 0; i < n; ++i)
    {
        outL[i] = 0.0f;
        outR[i] = 0.0f;
    }
}

void RandomWalk::setup (std::uint32_t newSeed, double fs, double minimumSeconds, double spanSeconds) noexcept
{
    seed = newSeed;
    sampleRate = fs;
    minimumTime = minimumSeconds;
    spanTime = spanSeconds;
    restart();
}

void RandomWalk::restart() noexcept
{
    state = seed;
    from = to = 0.0;
    segmentLength = position = 1;
}

double RandomWalk::step() noexcept
{
    return 0.0;
}

void Tank::buildEarlyCluster (int, std::uint32_t, double, double, double, double,
                              std::vector<double>& positions, std::vector<float>& gains)
{
    positions.clear();
    gains.clear();
}

DelayRing& Tank::tapLineRing (int tapLine) noexcept
{
    return lines[tapLine & 1][tapLine < 2 ? delay1 : (tapLine < 4 ? allpass2 : delay2)];
}

int Tank::tapLineLength (int tapLine) const noexcept
{
    return lineLength[tapLine & 1][tapLine < 2 ? delay1 : (tapLine < 4 ? allpass2 : delay2)];
}
} // namespace quillstrand::space::engines
