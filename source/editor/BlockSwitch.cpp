/*
 * Draws a toggle button as bare text whose colour carries its state, with a focus mark over it.
 */
#include "editor/BlockSwitch.h"

#include "appkit/FocusMark.h"

void BlockSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    auto colour = on ? findColour (juce::ToggleButton::tickColourId) : juce::Colour (0xff6c6c76);
    if (highlighted || down)
        colour = colour.brighter (on ? 0.15f : 0.45f);
    // Applied last, so a disabled switch halves the alpha of whichever colour its state and the
    // pointer picked.
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredLeft, false);
    quillstrand::appkit::drawFocusMark (g, *this, getLocalBounds().toFloat());
}
