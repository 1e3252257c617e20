/*
 * Applies a theme's colours, typeface and letter spacing to popup menus. The constructor reads the
 * theme once, so later changes to it do not reach an existing object. Without a typeface, the menu
 * font and section headers fall back to the framework's own.
 */
#include "appkit/MenuLook.h"

namespace quillstrand::appkit::chrome
{

MenuLook::MenuLook (const ChromeTheme& theme)
    : typeface (theme.typeface), tracking (theme.tracking)
{
    setColour (juce::PopupMenu::backgroundColourId, theme.background.brighter (0.25f));
    setColour (juce::PopupMenu::textColourId, theme.text);
    setColour (juce::PopupMenu::headerTextColourId, theme.textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Font MenuLook::makeFont (float height) const
{
    if (typeface == nullptr)
        return juce::Font (height);
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (tracking);
}

juce::Font MenuLook::getPopupMenuFont()
{
    return typeface != nullptr ? makeFont (14.0f) : juce::LookAndFeel_V2::getPopupMenuFont();
}

void MenuLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    if (typeface == nullptr)
    {
        juce::LookAndFeel_V2::drawPopupMenuSectionHeader (g, area, name);
        return;
    }

    g.setFont (makeFont (12.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text starts 12 pixels in and ends 4 before the right edge. Bottom-aligned in the upper
    // 80 % of the area, it sits above the lower edge: at height 25, on pixel 20.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

} // namespace quillstrand::appkit::chrome
