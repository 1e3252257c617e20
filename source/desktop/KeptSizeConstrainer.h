#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Keeps a component at the size it has against sizes handed down to it: a window that
    fits its content to whatever size the window manager reports (a late report of an
    older size among them) moves the component but no longer stretches its layout.
    setSize and setBounds still size it. Released, it takes any size it is handed. */
class KeptSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void setHeld (bool shouldHold) noexcept { held = shouldHold; }
    bool isHeld() const noexcept { return held; }

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override
    {
        if (held)
            bounds.setSize (previousBounds.getWidth(), previousBounds.getHeight());
        else
            ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, stretchingTop, stretchingLeft,
                                                     stretchingBottom, stretchingRight);
    }

private:
    bool held = true;
};

} // namespace quillstrand::desktop
