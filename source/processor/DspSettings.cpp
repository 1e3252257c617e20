#include "processor/DspSettings.h"

#include <cmath>

namespace tarnwell
{

int32_t roundedChoice (float value, int32_t lowest, int32_t highest, int32_t fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;

    const float r = std::round (value); // halves away from zero
    if (r <= (float) lowest)
        return lowest;
    if (r >= (float) highest)
        return highest;
    return (int32_t) r;
}

} // namespace tarnwell
