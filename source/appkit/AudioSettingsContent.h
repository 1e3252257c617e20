#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace quillstrand::appkit
{

/** The "Audio/MIDI Settings" dialog's content: the framework's device selector over the
    application's device manager and, where the processor could feed its output back into
    its input, a "Mute audio input" toggle above it. Sizes itself to the selector, which
    grows and shrinks with the device's options. Message thread only. */
class AudioSettingsContent : public juce::Component
{
public:
    /** The channel counts are the most the selector offers; `muteInput` is the value the
        toggle shows and sets, nullptr where there is no feedback loop to guard against. */
    AudioSettingsContent (juce::AudioDeviceManager& deviceManager, int maxInputChannels, int maxOutputChannels,
                          bool offerMidiOutput, juce::Value* muteInput);

    /** Fits the height to the selector's, keeping the width. */
    void setToRecommendedSize();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void childBoundsChanged (juce::Component* child) override;
    int toggleRowHeight() const;

    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label muteLabel { "Feedback Loop:", "Feedback Loop:" };
    juce::ToggleButton muteButton { "Mute audio input" };
    const bool hasMuteToggle;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE (AudioSettingsContent)
};

} // namespace quillstrand::appkit
