#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{
namespace chrome
{

// The colours and type of the header chrome. The product fills one once and
// every chrome widget keeps its own copy.
struct ChromeTheme
{
    juce::Colour background { 0xff0e1014 }; // strip and tab fill; menus brighten it
    juce::Colour hairline { 0x12ffffff };   // underline
    juce::Colour accent { 0xff9778ff };     // active register, pressed arrow, menu highlight
    juce::Colour attention { 0xffff8a3d };  // "modified" dots, drop target
    juce::Colour text { 0xffd8d8d8 };       // hovered text and hover fills
    juce::Colour textDim { 0x99ffffff };    // resting text, menu section headers
    juce::Colour textActive { 0xffffffff }; // letter of the active register
    juce::Typeface::Ptr typeface;           // null: the kit's brand typeface
    float tracking = 0.0f;                  // letter spacing, fraction of the font height
};

// The theme as the header hands it to its children: without a typeface of its
// own it takes the brand typeface with a little letter spacing.
ChromeTheme resolveTheme (ChromeTheme theme);

// A font of the theme's typeface at a height; the default font without one.
juce::Font themeFont (const juce::Typeface::Ptr& typeface, float height);

} // namespace chrome

// Draws one line of text with extra space between letters (tracking is a
// fraction of the font height; negative values draw with no extra space).
// Left and right justification place the run at the area's edges, anything
// else centres it; the baseline always centres the font's cap height band.
void drawTrackedText (juce::Graphics& g,
                      const juce::String& text,
                      const juce::Font& font,
                      juce::Justification justification,
                      juce::Rectangle<float> area,
                      float tracking);

// Width of text laid out on one line in a font, with tracking added between
// glyphs the same way drawTrackedText spaces them (negative tracking narrows).
float trackedTextWidth (const juce::String& text, const juce::Font& font, float tracking);

} // namespace quillstrand::appkit
