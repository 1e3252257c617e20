#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace quillstrand::desktop
{

/** Decides whether a window told bounds other than the ones it holds asks again for its
    own. A window manager may answer a window's requests late and out of order, and the
    framework sends back whatever bounds it last heard of, so a window can be left at an
    older size or place. The window holds its own size and the place it was last put at.
    Told another size, or a place it had before (an older one), it asks once more for its
    own, and once only for each bounds it is told, so that a window manager that insists
    on its own (a tiling one) is not answered in a loop; told its held bounds, it takes
    them as confirmed and answers a later difference again. A place it never had, told
    once the window's own requests have settled, is a move someone meant (the user through
    the window manager, or a tool): it becomes the held place, as does any place while the
    user moves the window. Bounds with the window manager's frame, logical pixels. */
class WindowBoundsRecheck
{
public:
    /** The window was put at this place (by its own code, before or after it shows). */
    void placedAt (juce::Point<int> place);

    /** The bounds to ask for again, or nothing, for bounds the window is told while its
        own size is `heldSize`. `settling`: the window has just been shown or asked for
        bounds, so what it is told may be the window manager's answer on the way. */
    std::optional<juce::Rectangle<int>> answer (juce::Rectangle<int> told, juce::Point<int> heldSize, bool userMoving,
                                                bool settling);

    /** The place the window holds, once it was put anywhere. */
    std::optional<juce::Point<int>> heldPlace() const noexcept { return place; }

private:
    void remember (juce::Point<int> earlier);
    bool hadPlace (juce::Point<int> p) const;

    std::optional<juce::Point<int>> place;
    std::vector<juce::Point<int>> earlierPlaces; // the most recent last
    std::optional<juce::Rectangle<int>> lastHeld;
    std::vector<juce::Rectangle<int>> answered; // told bounds already asked against
};

} // namespace quillstrand::desktop
