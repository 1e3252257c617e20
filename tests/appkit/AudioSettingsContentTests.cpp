#include <gtest/gtest.h>

#include "appkit/AudioSettingsContent.h"

#include "support/MessagePump.h"

// The settings dialog's content: the "Mute audio input" toggle shows where a feedback loop
// is possible and reads and sets the holder's value both ways; it stands clear above the
// device selector, and the content fits the selector's height as the framework's does.
TEST (AudioSettingsContent, MuteToggleWhereAFeedbackLoopIsPossible)
{
    juce::AudioDeviceManager devices;
    for (const bool loop : { true, false })
    {
        SCOPED_TRACE (loop ? "a feedback loop is possible" : "no feedback loop");
        juce::Value muteInput (true);
        quillstrand::appkit::AudioSettingsContent content (devices, 2, 2, false, loop ? &muteInput : nullptr);
        content.setSize (500, 550);
        content.setToRecommendedSize();

        juce::ToggleButton* toggle = nullptr;
        juce::AudioDeviceSelectorComponent* selector = nullptr;
        for (auto* child : content.getChildren())
        {
            if (auto* button = dynamic_cast<juce::ToggleButton*> (child); button != nullptr && button->isVisible())
                toggle = button;
            if (auto* found = dynamic_cast<juce::AudioDeviceSelectorComponent*> (child))
                selector = found;
        }
        ASSERT_NE (selector, nullptr);
        EXPECT_EQ (selector->getBottom(), content.getHeight());
        if (! loop)
        {
            EXPECT_EQ (toggle, nullptr);
            EXPECT_EQ (selector->getY(), 0);
            continue;
        }
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), "Mute audio input");
        EXPECT_LE (toggle->getBottom(), selector->getY());
        EXPECT_TRUE (toggle->getToggleState());
        muteInput = false;
        testsupport::pumpPendingMessages();
        EXPECT_FALSE (toggle->getToggleState());
        toggle->setToggleState (true, juce::sendNotification);
        EXPECT_TRUE ((bool) muteInput.getValue());
    }
}
