/*
 * Moves a desktop window so that it and its window manager frame lie inside the work area of its
 * display. The frame is added to the window first, placeInsideArea finds the corner for that outer
 * rectangle, and the result is shifted back to the window's own corner. The size stays as it is.
 */
#include "appkit/WindowPlacement.h"

#include "appkit/DesktopWorkArea.h"

#include <algorithm>

namespace quillstrand::appkit
{

juce::Point<int> placeInsideArea (juce::Rectangle<int> window, juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty())
        return window.getPosition();
    // This has to come before the clamp, whose upper limit would otherwise fall below its lower
    // one.
    if (window.getWidth() > userArea.getWidth() || window.getHeight() > userArea.getHeight())
        return userArea.getPosition();

    return { std::clamp (window.getX(), userArea.getX(), userArea.getRight() - window.getWidth()),
             std::clamp (window.getY(), userArea.getY(), userArea.getBottom() - window.getHeight()) };
}

juce::BorderSize<int> windowManagerFrame (const juce::Component& window)
{
    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            return *size;
    return {};
}

juce::Rectangle<int> boundsWithFrame (const juce::Component& window)
{
    return windowManagerFrame (window).addedTo (window.getScreenBounds());
}

bool keepWindowInsideDisplay (juce::Component& window, std::optional<juce::Rectangle<int>> outerBounds)
{
    if (! window.isOnDesktop())
        return false;

    // The window manager's frame counts as part of the window: its title bar must stay reachable.
    const auto bounds = window.getScreenBounds();
    const auto outer = outerBounds.value_or (boundsWithFrame (window));
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return false;

    // Under a 30 pixel title bar, an outer top of 0 puts the window itself at 30.
    const auto placed = placeInsideArea (outer, workAreaOf (*display)) + (bounds.getPosition() - outer.getPosition());
    if (placed == bounds.getPosition())
        return false;

    window.setTopLeftPosition (placed);
    return true;
}

} // namespace quillstrand::appkit
