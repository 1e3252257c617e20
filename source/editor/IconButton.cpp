#include "editor/IconButton.h"

#include "appkit/FocusMark.h"
#include "appkit/IconButton.h"

IconButton::IconButton()
    : juce::Button ("icon")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The product draws the kit's glyphs 0 to 7; the kit's full-screen glyphs are not among them.
    const int glyph = kind >= 0 && kind <= 7 ? kind : 1;
    quillstrand::appkit::drawIconButton (g, getLocalBounds().toFloat(), glyph, colour, juce::Colour (0xff1b1b1f),
                                         boxed, isEnabled(), highlighted, down);
    quillstrand::appkit::drawFocusMark (g, *this, getLocalBounds().toFloat());
}
