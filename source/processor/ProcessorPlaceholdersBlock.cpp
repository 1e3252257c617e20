// Stand-ins for the block path, preparation and DI loop until the signal chain lands.

#include "processor/TarnwellAudioProcessor.h"

void TarnwellAudioProcessor::prepareToPlay (double rate, int)
{
    // Placeholder: records the rate and marks the processor prepared; the chain is not primed.
    sampleRate = rate;
    nonRealtime.store (isNonRealtime());
    prepared.store (true);
    loopHostRate = rate > 0.0 ? rate : 48000.0;
}

void TarnwellAudioProcessor::releaseResources()
{
    // Placeholder: only the prepared flag.
    prepared.store (false);
}

void TarnwellAudioProcessor::reset()
{
    // Placeholder: there is no audio state to clear yet.
}

void TarnwellAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Placeholder: the input passes to the output unchanged; outputs without an input are silenced.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void TarnwellAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi);
}

void TarnwellAudioProcessor::timerCallback()
{
    // Placeholder: only the deferred reverb-decay synchronisation.
    if (decaySyncPending.exchange (false) && ! decaySyncSuppressed)
        syncReverbDecayForMode();
}

double TarnwellAudioProcessor::delayTailSeconds() const
{
    // Placeholder: no delay line yet, so no delay tail.
    return 0.0;
}

void TarnwellAudioProcessor::loadLoopFile (const juce::File&)
{
    // Placeholder: DI loops cannot be loaded yet; the loaded loop stays as it is.
}

juce::Array<juce::File> tarnwell::findLoopFiles (const juce::File*, int)
{
    // Placeholder: no DI-loop discovery yet.
    return {};
}
