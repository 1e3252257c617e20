#include "poweramp/Shapers.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::poweramp
{

namespace
{
float rationalBend (float t) noexcept
{
    return t * 0.91513693f / (0.2913126f * t + 1.0f);
}

float quarticRoot (float u) noexcept
{
    const float m = std::min (std::abs (u), 64.0f);
    const float y = m / std::pow (m * m * m * m + 1.0f, 0.25f);
    return u < 0.0f ? -y : y;
}

float cubicClip (float u) noexcept
{
    if (u >= 1.0f)
        return 1.0f;
    if (u <= -1.0f)
        return -1.0f;
    return 1.5f * u - 0.5f * u * u * u;
}
} // namespace

void Waveshaper::prepare() noexcept
{
    offset = std::tanh (drive * bias);
    float r = 1.0f;
    switch (type)
    {
        case 0:
        case 7: r = std::tanh (drive); break;
        case 1: r = std::atan (drive); break;
        case 2: r = cubicClip (drive); break;
        case 3:
            r = std::max (std::abs (std::tanh ((1.0f + bias) * drive) - offset),
                          std::abs (std::tanh ((bias - 1.0f) * drive) - offset));
            break;
        case 4: r = std::abs (rationalBend (std::tanh (-drive))); break;
        case 5: r = quarticRoot (drive); break;
        case 6: r = drive; break;
        default: r = 1.0f; break;
    }
    norm = r > 1e-12f ? 1.0f / r : 1.0f;
}

float Waveshaper::apply (float x) const noexcept
{
    const float u = drive * x;
    switch (type)
    {
        case 0:
        case 6:
        case 7: return std::tanh (u) * norm;
        case 1: return std::atan (u) * norm;
        case 2: return cubicClip (u) * norm;
        case 3: return (std::tanh ((x + bias) * drive) - offset) * norm;
        case 4: return rationalBend (std::tanh (u)) * norm;
        case 5: return quarticRoot (u) * norm;
        default: return x;
    }
}

void PushPullShaper::configure (float drive, float singleEndedBias, float newOffset, float pushPullBias,
                                float newSingleEndedMix) noexcept
{
    const float d = drive > 1e-4f ? drive : 1e-4f;
    auto setUp = [d] (Waveshaper& s, float bias)
    {
        s.type = 3;
        s.drive = d;
        s.bias = std::clamp (bias, -0.95f, 0.95f);
        s.prepare();
    };
    setUp (shaperA, singleEndedBias);
    setUp (shaperB, pushPullBias);
    setUp (shaperC, -pushPullBias);
    offset = newOffset;
    singleEndedMix = newSingleEndedMix;
}

float PushPullShaper::transfer (float x) const noexcept
{
    return shaperA.apply (x) * singleEndedMix
         + (1.0f - singleEndedMix) * (shaperB.apply (offset + x) - shaperC.apply (offset - x));
}

float PushPullShaper::smallSignalGain (float x) const noexcept
{
    if (rationalMode)
        return x;
    const float u = 0.0001f * x;
    return (transfer (u) - transfer (-u)) / 0.0002f;
}

} // namespace quillstrand::poweramp
