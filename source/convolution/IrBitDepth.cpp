#include "convolution/IrBitDepth.h"

#include <cmath>

namespace
{
// Whether every sample is a whole number of steps of a signed format of the given width.
bool onGrid (const juce::AudioBuffer<float>& ir, int bits)
{
    const auto steps = (double) (1 << (bits - 1));
    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        const auto* x = ir.getReadPointer (c);
        for (int i = 0; i < ir.getNumSamples(); ++i)
        {
            const auto scaled = (double) x[i] * steps;
            if (scaled != std::floor (scaled) || scaled < -steps || scaled >= steps)
                return false;
        }
    }
    return true;
}
} // namespace

int sampleGridBits (const juce::AudioBuffer<float>& ir)
{
    if (ir.getNumChannels() < 1 || ir.getNumSamples() < 1)
        return 32;
    for (const auto bits : { 8, 16, 24 })
        if (onGrid (ir, bits))
            return bits;
    return 32;
}
