#include "reverb/ReverbBank.h"

#include <algorithm>
#include <cmath>

using namespace quillstrand::space::engines;

const float ReverbBank::kModeGains[numModes] { 0.32658783f, 0.28840315f, 0.23768403f,
                                               0.23713738f, 0.32621205f, 0.31878656f };

void ReverbBank::prepare (double fs, int mode, float decaySeconds)
{
    sampleRate = fs;
    for (int m = 0; m < numModes; ++m)
    {
        lastDecay[m] = -1.0f;
        modeGain[m] = kModeGains[m];
    }
    for (auto* b : { &inputLeft, &inputRight, &currentLeft, &currentRight, &previousLeft, &previousRight })
        b->assign (chunkSize, 0.0f);
    const long fl = std::lround (0.02 * fs);
    fadeLength = fl < 2 ? 1 : (int) fl;
    current = std::clamp (mode, 0, numModes - 1);
    previous = -1;
    fadePosition = 0;
    inputFadePosition = fadeLength;
}

void ReverbBank::setDecay (int, float) noexcept
{
}

float ReverbBank::process (float* left, float* rightOut, const float* rightIn, int n, int, float) noexcept
{
    // Placeholder: passes the input through.
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (rightOut != nullptr)
            rightOut[i] = rightIn[i];
        peak = std::max (peak, std::abs (left[i]));
    }
    return peak;
}

void ReverbBank::restart (int mode, float) noexcept
{
    current = std::clamp (mode, 0, numModes - 1);
    previous = -1;
}

void ReverbBank::reset() noexcept
{
    previous = -1;
}

TankConfig ReverbBank::tankConfig (int) noexcept
{
    return {};
}

SpringConfig ReverbBank::springConfig() noexcept
{
    return {};
}

double ReverbBank::tankLoopGain (int, float) noexcept
{
    return 0.5;
}

Engine& ReverbBank::engine (int mode) noexcept
{
    if (mode >= 0 && mode < 5)
        return tanks[mode];
    return spring;
}

bool ReverbBank::renderEngine (int, const float*, const float*, float*, float*, int) noexcept
{
    return true;
}
