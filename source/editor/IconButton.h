#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's glyph button (the settings cog): one vector glyph on a 24 x 24 grid
    scaled into the button, bare with a hover patch or in a framed box.
    Glyphs: 0 export, 1 import (also any number outside 2..7), 2 undo, 3 redo,
    4 cog, 5 bin, 6 save, 7 save as new. */
class IconButton : public juce::Button
{
public:
    IconButton();

    juce::Colour colour { 0xffc0c0c8 }; ///< ink of the glyph and the box frame
    bool boxed = false;                 ///< draw the filled, framed box
    int kind = 4;                       ///< glyph number

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
