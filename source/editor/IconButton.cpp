#include "editor/IconButton.h"

IconButton::IconButton()
    : juce::Button ("icon")
{
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The glyphs come from the kit's icon set once it is in place.
    juce::ignoreUnused (g, highlighted, down);
}
