#include "appkit/FocusMark.h"

namespace quillstrand::appkit
{

void drawFocusMark (juce::Graphics& g, const juce::Component& button, juce::Rectangle<float> area, float corner)
{
    if (! button.hasKeyboardFocus (false))
        return;

    // The line's outer edge on the face's edge, which the parent may clip.
    constexpr float line = 1.5f;
    g.setColour (kFocusMarkColour);
    g.drawRoundedRectangle (area.reduced (line / 2.0f), corner, line);
}

} // namespace quillstrand::appkit
