#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::appkit
{

// A small button showing one vector glyph drawn on a 24 x 24 grid scaled into
// the button, bare (a faint patch under the pointer) or in a framed box.
// Glyphs: 0 export, 1 import (and any unknown number), 2 undo, 3 redo, 4 cog,
// 5 bin, 6 disk, 7 disk with plus, 8 enter full screen, 9 leave full screen.
class IconButton : public juce::Button
{
public:
    explicit IconButton (int kind);
    ~IconButton() override;

    juce::Colour colour { 0xffc0c0c8 };    // ink of the glyph and the box frame
    juce::Colour boxColour { 0xff1b1b1f }; // box fill when boxed
    bool boxed = false;
    int kind;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

// The whole face of an icon button, for any button that draws this glyph set:
// box or hover patch, then the glyph in the ink the state calls for.
void drawIconButton (juce::Graphics& g, juce::Rectangle<float> bounds, int kind,
                     juce::Colour colour, juce::Colour boxColour, bool boxed,
                     bool enabled, bool highlighted, bool down);

} // namespace quillstrand::appkit
