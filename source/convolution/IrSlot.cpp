/*
 * Runs one slot's signal path and hands impulse responses from the message thread to the audio
 * thread. commitPendingIr() writes the IR held in pendingIr into the convolver set that is not
 * playing, then raises switchState; the next process() call picks that set up and fades to it. A
 * commit refused during a running switch leaves the IR pending, so the call must be repeated.
 */
#include "convolution/IrSlot.h"

#include <algorithm>

IrSlot::IrSlot() = default;

void IrSlot::prepare (int newMaxBlockSize, int newNumChannels, double newSampleRate)
{
    prepared = false;
    pendingIr.ready = false;
    pendingIr.numChannels = 0;
    pendingIr.length = 0;
    pendingIr.number = 0;
    // Numbering starts over at 0, the irNumber convolver.prepare() gives both sets, so restart()
    // does not take a fresh slot for an outdated one.
    newestIr.store (0, std::memory_order_relaxed);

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

void IrSlot::commitPendingIr()
{
    if (! pendingIr.ready || ! prepared)
        return;

    // Acquire: activeSet may only be read, and the inactive set written, after seeing Idle.
    if (! convolver.layoutValid || convolver.switchState.load (std::memory_order_acquire) != PartitionedConvolver::Idle)
        return;

    const int length = std::max (0, pendingIr.length);
    const int pathCount = convolver.mono ? 1 : 2;
    const std::vector<float>* sources[2] = { nullptr, nullptr };
    if (! pendingIr.channels.empty())
    {
        sources[0] = &pendingIr.channels[0];
        // A one-channel IR in a stereo slot feeds both paths from channel 0.
        sources[1] = pendingIr.channels.size() >= 2 && pendingIr.numChannels >= 2 ? &pendingIr.channels[1] : sources[0];
    }
    // Returning here keeps the IR pending and both sets untouched. Length 0 passes and uploads
    // zero taps and no partitions, which plays as silence.
    if (length > 0)
        for (int p = 0; p < pathCount; ++p)
            if (sources[p] == nullptr || sources[p]->size() < (size_t) length)
                return;

    auto& target = convolver.sets[1 - convolver.activeSet];
    // Grow first: uploadToSet() writes spectra straight into this storage without enlarging it.
    for (int p = 0; p < pathCount; ++p)
        convolver.resizeSetSpectra (target.paths[p], length);
    target.pathCount = pathCount;
    for (int p = 0; p < pathCount; ++p)
        convolver.uploadToSet (target.paths[p], length > 0 ? sources[p]->data() : nullptr, length);
    target.irNumber = pendingIr.number;

    // Release: the audio thread sees the complete set once it reads Ready.
    convolver.switchState.store (PartitionedConvolver::Ready, std::memory_order_release);
    pendingIr.ready = false;
}

void IrSlot::process (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& source,
                      int channelCount, int numSamples,
                      bool hpfOn, float hpfFreq, int hpfSlope,
                      bool lpfOn, float lpfFreq, int lpfSlope) noexcept
{
    // Never touch more than the buffers hold.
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

    float* const* channels = work.getArrayOfWritePointers();
    highPass.process (channels, nc, n, hpfOn, hpfSlope, hpfFreq);
    lowPass.process (channels, nc, n, lpfOn, lpfSlope, lpfFreq);

    // With channelCount 2 and a one-channel work buffer, nc is 1, but the convolver would still
    // read two channel pointers.
    if (! prepared || ! convolver.layoutValid || nc != channelCount || nc != convolver.numChannels)
        return;
    convolver.process (channels, n);
}

void IrSlot::reset()
{
    convolver.clearState();
    // History and output blocks are already zero, so the waiting set takes over without a
    // crossfade.
    convolver.completeSwitch();
    resetFilters();
}

// If IR 3 is still pending while the active set holds 2, the convolver zeroes that set's taps and
// partition counts, and the slot stays silent until 3 is committed.
void IrSlot::restart() noexcept
{
    // Read before the hand-over word: a set handed over after this read carries a number at
    // least this high and is kept.
    convolver.restart (newestIr.load (std::memory_order_acquire));
    resetFilters();
}

void IrSlot::clearState() noexcept
{
    convolver.clearState();
}

void IrSlot::resetFilters() noexcept
{
    highPass.reset();
    lowPass.reset();
}
