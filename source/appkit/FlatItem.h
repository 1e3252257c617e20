#pragma once

#include "appkit/ChromeTheme.h"

namespace quillstrand::appkit::chrome
{

// A flat text button of the chrome: text only, brighter under the pointer,
// with an optional dimmed prefix and, when elide is set, "..." where the text
// does not fit.
class FlatItem : public juce::TextButton
{
public:
    explicit FlatItem (const ChromeTheme& theme = {});

    juce::Font makeFont() const;
    float textWidth (const juce::String& text) const;

    // What paintButton draws for the button text at the current width.
    juce::String displayText() const;

    ChromeTheme theme;
    float fontHeight = 12.0f;
    bool elide = false;
    juce::String prefix;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    float prefixRoom() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlatItem)
};

} // namespace quillstrand::appkit::chrome
