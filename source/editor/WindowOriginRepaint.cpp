#include "editor/WindowOriginRepaint.h"

bool WindowOriginRepaint::alsoRepaintTheCorner()
{
    // The corner's own repaint comes back here when the owner is the window itself.
    if (! repaintingCorner)
    {
        const juce::ScopedValueSetter<bool> busy (repaintingCorner, true);
        owner.getTopLevelComponent()->repaint (0, 0, 1, 1);
    }
    return true; // the owner's repaint goes on as usual
}
