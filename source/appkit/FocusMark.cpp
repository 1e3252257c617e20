#include "appkit/FocusMark.h"

namespace quillstrand::appkit
{

void drawFocusMark (juce::Graphics& g, const juce::Component& button, juce::Rectangle<float> area, float corner)
{
    if (! button.hasKeyboardFocus (false))
        return;

    // One pixel along the face's edge, outside the frames and rings the buttons draw their
    // states with (an inset of a pixel or more), so that those still show.
    constexpr float line = 1.0f;
    g.setColour (kFocusMarkColour);
    g.drawRoundedRectangle (area.reduced (line / 2.0f), corner, line);
}

} // namespace quillstrand::appkit
