#include "convolution/IrSlot.h"

#include <algorithm>

IrSlot::IrSlot() {}

void IrSlot::prepare (int newMaxBlockSize, int newNumChannels, double newSampleRate)
{
    prepared = false;
    pendingIr.ready = false;
    pendingIr.numChannels = 0;
    pendingIr.length = 0;

    if ((newNumChannels == 1 || newNumChannels == 2) && newSampleRate > 0.0 && newSampleRate <= 3000000.0)
    {
        sampleRate = newSampleRate;
        numChannels = newNumChannels;
        maxBlockSize = std::max (1, newMaxBlockSize);
        normalise = true;
        prepared = convolver.prepare (newNumChannels, newSampleRate);
    }

    highPass.prepare (newNumChannels, true, newSampleRate);
    lowPass.prepare (newNumChannels, false, newSampleRate);
    lastAppliedLength = -1;
    lastAppliedStart = -1;
    pendingIr.ready = false;
    pendingIr.numChannels = 0;
    pendingIr.length = 0;
}

void IrSlot::commitPendingIr() {}

void IrSlot::process (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& source,
                      int channelCount, int numSamples,
                      bool, float, int, bool, float, int) noexcept
{
    const int n = std::min ({ numSamples, work.getNumSamples(), source.getNumSamples() });
    const int nc = std::min ({ channelCount, work.getNumChannels(), source.getNumChannels() });
    if (n <= 0 || nc <= 0)
        return;
    for (int c = 0; c < nc; ++c)
    {
        if (source.hasBeenCleared())
            work.clear (c, 0, n);
        else
            work.copyFrom (c, 0, source, c, 0, n);
    }
}

void IrSlot::reset() {}
void IrSlot::clearState() noexcept {}
void IrSlot::resetFilters() noexcept {}
