/*
 * Stacks an optional mute toggle above the device selector and keeps the component's height equal
 * to both. Size flows both ways: resized() lays out the children, while a selector that changes
 * its own height makes the component resize itself, with the laying flag keeping the two apart.
 */
#include "appkit/AudioSettingsContent.h"

namespace quillstrand::appkit
{

AudioSettingsContent::AudioSettingsContent (juce::AudioDeviceManager& deviceManager, int maxInputChannels,
                                            int maxOutputChannels, bool offerMidiOutput, juce::Value* muteInput)
    : deviceSelector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels, true, offerMidiOutput, true, false),
      hasMuteToggle (muteInput != nullptr)
{
    setOpaque (true);
    addAndMakeVisible (deviceSelector);
    if (hasMuteToggle)
    {
        muteButton.setClickingTogglesState (true);
        // Shares the caller's value, so toggle and value follow each other without a listener.
        muteButton.getToggleStateValue().referTo (*muteInput);
        addAndMakeVisible (muteButton);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteButton, true);
    }
}

int AudioSettingsContent::toggleRowHeight() const
{
    // The toggle's row and half a row of space below it.
    return hasMuteToggle ? deviceSelector.getItemHeight() + deviceSelector.getItemHeight() / 2 : 0;
}

void AudioSettingsContent::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + toggleRowHeight());
}

void AudioSettingsContent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void AudioSettingsContent::resized()
{
    // Placing the selector below triggers childBoundsChanged(); without this flag that would call
    // setSize() again from inside the layout.
    const juce::ScopedValueSetter<bool> layingOut (laying, true);
    auto area = getLocalBounds();
    if (hasMuteToggle)
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        const auto row = area.removeFromTop (toggleRowHeight());
        // With an item height of 24 the row is 36 high and the toggle covers 12 to 36; the left
        // 35% stays free for the attached label.
        muteButton.setBounds (row.proportionOfWidth (0.35f), itemHeight / 2, row.proportionOfWidth (0.60f), itemHeight);
    }
    deviceSelector.setBounds (area);
}

void AudioSettingsContent::childBoundsChanged (juce::Component* child)
{
    // The selector grows as it shows a device's options: the dialog grows with it.
    if (! laying && child == &deviceSelector)
        setToRecommendedSize();
}

} // namespace quillstrand::appkit
