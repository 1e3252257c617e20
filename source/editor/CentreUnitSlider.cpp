/*
 * Opens the slider's value text for typing on a single plain click, armed on press and confirmed
 * on release, and resets to a freshly fetched default on Alt-click or a double-click elsewhere.
 */
#include "editor/CentreUnitSlider.h"

#include <utility>

bool CentreUnitSlider::valueBoxContains (juce::Point<int> position)
{
    return getLookAndFeel().getSliderLayout (*this).textBoxBounds.contains (position);
}

void CentreUnitSlider::armAltClickReset()
{
    if (defaultValue)
        setDoubleClickReturnValue (true, defaultValue(), juce::ModifierKeys::altModifier);
}

void CentreUnitSlider::mouseDown (const juce::MouseEvent& e)
{
    const bool menuClick = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    clickArmed = valueBoxContains (e.getPosition()) && ! e.mods.isAltDown() && ! menuClick;

    // The slider's own Alt-click then resets to the value that is current right now.
    if (e.mods.isAltDown())
        armAltClickReset();

    juce::Slider::mouseDown (e);
}

void CentreUnitSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    // Clears the flag on every release, so an armed press cannot count for a later one.
    const bool armed = std::exchange (clickArmed, false);
    if (! armed || ! isEnabled() || e.getNumberOfClicks() != 1 || e.mouseWasDraggedSinceMouseDown()
        || ! valueBoxContains (e.getPosition()))
        return;

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // Edits on single click, not double; the last argument discards typed text when focus
            // is lost.
            label->setEditable (true, false, true);
            label->showEditor();
        }
}

void CentreUnitSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on the value text must not reset it.
    if (valueBoxContains (e.getPosition()))
        return;

    armAltClickReset();
    juce::Slider::mouseDoubleClick (e);
}
