#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{

/** The mark of a main-window button that holds the keyboard focus, the one Return and
    Space press: a light ring along the edge of its face. The buttons show their states in
    the accent colour and orange, so the mark keeps apart from both. */
inline const juce::Colour kFocusMarkColour { 0xfff0f0f5 };

/** Draws the mark round area (the button's face, in its own coordinates) with the face's
    corner radius, where the button holds the keyboard focus; nothing otherwise. Drawn last,
    over the face. */
void drawFocusMark (juce::Graphics& g, const juce::Component& button, juce::Rectangle<float> area, float corner = 4.0f);

} // namespace quillstrand::appkit
