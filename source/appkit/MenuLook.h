#pragma once

#include "appkit/ChromeTheme.h"

namespace quillstrand::appkit::chrome
{

// The look of popup menus opened from the header: the chrome's typeface and
// colours in the framework's menus.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    explicit MenuLook (const ChromeTheme& resolvedTheme);

    juce::Font makeFont (float height) const;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name) override;

    juce::Typeface::Ptr typeface;
    float tracking = 0.0f;
};

} // namespace quillstrand::appkit::chrome
