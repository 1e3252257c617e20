#include "reverb/Spring.h"

namespace quillstrand::space::engines
{
void Spring::prepare (double fs)
{
    sampleRate = fs;
    input.prepare (fs);
}

void Spring::configure (const SpringConfig&, double, double, double)
{
}

double Spring::computeDispersion (int) const noexcept
{
    return 0.0;
}

double Spring::chainDelay (double, double) const noexcept
{
    return 0.0;
}

void Spring::reset()
{
    input.reset();
}

void Spring::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    for (int i = 0; i < n; ++i)
    {
        outL[i] = 0.0f;
        outR[i] = 0.0f;
    }
}

void Spring::renderRun (const float*, const float*, float*, float*, int) noexcept
{
}

void Spring::sanitiseSections() noexcept
{
}
} // namespace quillstrand::space::engines
