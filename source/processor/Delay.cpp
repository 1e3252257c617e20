#include "processor/Delay.h"

#include <cmath>

Delay::Delay() = default;

void Delay::prepare (double fs, int block, int numChannels)
{
    prepared = false;
    sampleRate = fs;
    maxBlock = block;
    channels = numChannels < 1 ? 1 : (numChannels > 2 ? 2 : numChannels);
}

void Delay::setTap (int, const DelayTap&) noexcept {}
void Delay::setTime (float ms) noexcept { if (std::isfinite (ms)) timeMs = ms; }
void Delay::setFeedback (float amount) noexcept { if (std::isfinite (amount)) feedback = amount; }
void Delay::setDamping (float hz) noexcept { if (std::isfinite (hz)) dampingHz = hz; }
void Delay::setSpread (float ms) noexcept { if (std::isfinite (ms)) spreadMs = ms; }
void Delay::setOutputGain (float gain) noexcept { if (std::isfinite (gain)) outputGain = gain; }
void Delay::reset() noexcept {}
void Delay::process (float* const*, int, int) noexcept {}
void Delay::recomputeTail() noexcept {}
void Delay::recomputeCoefficients() noexcept {}
void Delay::retargetTapGains() noexcept {}
void Delay::startTapRamp (int, int, float) noexcept {}

double log2Double (double x) noexcept
{
    return std::log2 (x);
}
