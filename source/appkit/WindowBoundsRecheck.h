#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace quillstrand::appkit
{

/** Decides whether a window told bounds other than the ones it holds asks again for its
    own. A window manager may answer a window's requests late and out of order, and the
    framework sends back whatever bounds it last heard of, so a window can be left at an
    older size or place. The window holds its own size and the place it was last put at
    (or the user moved it to); told anything else, it asks once more for those, and once
    only for each bounds it is told, so that a window manager that insists on its own (a
    tiling one) is not answered in a loop. Told its held bounds, it takes them as confirmed
    and answers a later difference again. Logical pixels, the window's own bounds. */
class WindowBoundsRecheck
{
public:
    /** The window was put at this place (by its own code, before or after it shows). */
    void placedAt (juce::Point<int> place);

    /** The bounds to ask for again, or nothing, for bounds the window is told while its
        own size is `heldSize`. Told while the user moves it, the place becomes held. */
    std::optional<juce::Rectangle<int>> answer (juce::Rectangle<int> told, juce::Point<int> heldSize, bool userMoving);

    /** The place the window holds, once it was put anywhere. */
    std::optional<juce::Point<int>> heldPlace() const noexcept { return place; }

private:
    std::optional<juce::Point<int>> place;
    std::optional<juce::Rectangle<int>> lastHeld;
    std::vector<juce::Rectangle<int>> answered; // told bounds already asked against
};

} // namespace quillstrand::appkit
