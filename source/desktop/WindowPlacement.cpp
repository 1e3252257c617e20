/*
 * Computes where a desktop window belongs in its display's work area, moves it there, and reads
 * from X11 what the window manager says of its frame and state. The placement arithmetic works on
 * plain rectangles; the functions that move a window feed it screen bounds and the work area, and
 * set a position only when the result differs. Frames come from two sources: the size the
 * framework's peer holds, and a property read over DesktopConnection. Nothing is kept here between
 * calls.
 */
#include "desktop/WindowPlacement.h"

#include "desktop/DesktopConnection.h"
#include "desktop/DesktopWorkArea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

namespace quillstrand::desktop
{

juce::Point<int> placeInsideArea (juce::Rectangle<int> window, juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty())
        return window.getPosition();
    // Too large in one direction sends both axes to the corner. It also keeps the clamps below
    // valid, since their upper limit would otherwise fall under the lower one.
    if (window.getWidth() > userArea.getWidth() || window.getHeight() > userArea.getHeight())
        return userArea.getPosition();

    // In an area from x 0 to 1920, a window 800 wide at x 1500 goes to 1120; at x 300 it stays.
    return { std::clamp (window.getX(), userArea.getX(), userArea.getRight() - window.getWidth()),
             std::clamp (window.getY(), userArea.getY(), userArea.getBottom() - window.getHeight()) };
}

juce::Point<int> centredInWorkArea (juce::Rectangle<int> window, juce::Rectangle<int> monitor, juce::Rectangle<int> workArea)
{
    // Centred as the framework centres: on the monitor's middle, rounded down.
    const auto centredOnMonitor = window.getX() == monitor.getCentreX() - window.getWidth() / 2
                               && window.getY() == monitor.getCentreY() - window.getHeight() / 2;
    // The match is exact: one pixel off on either axis counts as a place the window was given.
    if (! centredOnMonitor || workArea.isEmpty())
        return window.getPosition();
    // With a monitor 1080 high and a 40 pixel panel on top, a window 600 high moves from y 240 to
    // 260.
    const auto middle = window.withCentre (workArea.getCentre());
    return placeInsideArea (middle, workArea);
}

bool centreNewWindowInWorkArea (juce::Component& window)
{
    if (! window.isOnDesktop() || window.isVisible())
        return false;
    const auto bounds = window.getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    if (display == nullptr)
        return false;
    const auto placed = centredInWorkArea (bounds, display->totalArea, workAreaOf (*display));
    if (placed == bounds.getPosition())
        return false;
    window.setTopLeftPosition (placed);
    return true;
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

    // The outer corner is placed, then the offset to the window's own corner is added back, as the
    // position set below excludes the frame. With a 30 pixel title bar, outer y -10 and own y 20,
    // an area starting at 0 gives 30.
    const auto placed = placeInsideArea (outer, workAreaOf (*display)) + (bounds.getPosition() - outer.getPosition());
    if (placed == bounds.getPosition())
        return false;

    window.setTopLeftPosition (placed);
    return true;
}

namespace
{
// The X11 window of a desktop component, 0 where it has none.
::Window nativeWindowOf (const juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}
} // namespace

bool windowManagerSizesWindow (const juce::Component& window)
{
    auto* connection = DesktopConnection::get();
    const auto native = nativeWindowOf (window);
    if (native == 0 || connection == nullptr)
        return false;

    auto* display = connection->display();
    const auto state = connection->readProperty (native, "_NET_WM_STATE", XA_ATOM, 64);
    // One maximised direction is enough. An atom the server does not know comes back as None, and
    // no window can be in that state.
    for (const auto name : { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN" })
        if (const auto atom = XInternAtom (display, name, True);
            atom != None && std::find (state.begin(), state.end(), (long) atom) != state.end())
            return true;
    return false;
}

juce::BorderSize<int> currentWindowManagerFrame (const juce::Component& window)
{
    auto* connection = DesktopConnection::get();
    const auto native = nativeWindowOf (window);
    if (native == 0 || connection == nullptr)
        return {};

    // Left, right, top, bottom in physical pixels.
    const auto extents = connection->readProperty (native, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents.size() != 4)
        return {};
    const auto platformScale = window.getPeer()->getPlatformScaleFactor();
    // Guards the division below against a zero or negative scale.
    const auto scale = platformScale > 0.0 ? platformScale : 1.0;
    const auto logical = [scale] (long v) { return (int) std::lround ((double) std::max (0L, v) / scale); };
    // BorderSize takes top, left, bottom, right, hence the changed order.
    return { logical (extents[2]), logical (extents[0]), logical (extents[3]), logical (extents[1]) };
}

bool windowManagerRuns()
{
    auto* connection = DesktopConnection::get();
    return connection != nullptr
        && connection->readProperty (DefaultRootWindow (connection->display()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).size() == 1;
}

} // namespace quillstrand::desktop
