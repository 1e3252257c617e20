#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TarnwellAudioProcessor;

/** The plug-in window. For now it shows the framework's generic parameter
    controls; it already takes part in the processor's editor bookkeeping
    (presence, spectrum switch, response-curve request, DI-loop stop). */
class TarnwellAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarnwellAudioProcessorEditor (TarnwellAudioProcessor& processor);
    ~TarnwellAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    TarnwellAudioProcessor& processor;
    juce::GenericAudioProcessorEditor controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwellAudioProcessorEditor)
};
