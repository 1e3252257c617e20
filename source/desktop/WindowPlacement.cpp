// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/WindowPlacement.h"

#include "desktop/DesktopWorkArea.h"

#include <algorithm>
#include <cmath>

namespace quillstrand::desktop
{

juce::Point<int> placeInsideArea (juce::Rectangle<int> window, juce::Rectangle<int> userArea)
{
    if (userArea.isEmpty())
        return window.getPosition();
    if (window.getWidth() > userArea.getWidth() || window.getHeight() > userArea.getHeight())
        return userArea.getPosition();

    return { std::clamp (window.getX(), userArea.getX(), userArea.getRight() - window.getWidth()),
             std::clamp (window.getY(), userArea.getY(), userArea.getBottom() - window.getHeight()) };
}

juce::Point<int> centredInWorkArea (juce::Rectangle<int> window, juce::Rectangle<int> monitor, juce::Rectangle<int> workArea)
{
    // Centred as the framework centres: on the monitor's middle, rounded down.
    const auto centredOnMonitor = window.getX() == monitor.getCentreX() - window.getWidth() / 2
                               && window.getY() == monitor.getCentreY() - window.getHeight() / 2;
    if (! centredOnMonitor || workArea.isEmpty())
        return window.getPosition();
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

    const auto placed = placeInsideArea (outer, workAreaOf (*display)) + (bounds.getPosition() - outer.getPosition());
    if (placed == bounds.getPosition())
        return false;

    window.setTopLeftPosition (placed);
    return true;
}

namespace
{
// The framework's X11 connection, where it has one.
::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

// The X11 window of a desktop component, 0 where it has none.
::Window nativeWindowOf (const juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}
} // namespace

bool windowManagerSizesWindow (const juce::Component& window)
{
    auto* display = frameworkDisplay();
    const auto native = nativeWindowOf (window);
    if (native == 0 || display == nullptr)
        return false;

    using juce::XWindowSystemUtilities::Atoms;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto state = Atoms::getIfExists (display, "_NET_WM_STATE");
    if (state == None)
        return false;
    const Atom sizing[] = { Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                            Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                            Atoms::getIfExists (display, "_NET_WM_STATE_FULLSCREEN") };
    const juce::XWindowSystemUtilities::GetXProperty property (display, native, state, 0, 64, false, XA_ATOM);
    if (! property.success || property.actualFormat != 32 || property.data == nullptr)
        return false;
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const long*> (property.data);
    for (unsigned long i = 0; i < property.numItems; ++i)
        for (const auto atom : sizing)
            if (atom != None && (Atom) items[i] == atom)
                return true;
    return false;
}

juce::BorderSize<int> currentWindowManagerFrame (const juce::Component& window)
{
    auto* display = frameworkDisplay();
    const auto native = nativeWindowOf (window);
    if (native == 0 || display == nullptr)
        return {};

    long extents[4] = {}; // left, right, top, bottom in physical pixels
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_FRAME_EXTENTS");
        if (atom == None)
            return {};
        const juce::XWindowSystemUtilities::GetXProperty property (display, native, atom, 0, 4, false, XA_CARDINAL);
        if (! property.success || property.actualFormat != 32 || property.numItems != 4 || property.data == nullptr)
            return {};
        // Xlib hands 32-bit items over as longs.
        std::copy_n (reinterpret_cast<const long*> (property.data), 4, extents);
    }
    const auto platformScale = window.getPeer()->getPlatformScaleFactor();
    const auto scale = platformScale > 0.0 ? platformScale : 1.0;
    const auto logical = [scale] (long v) { return (int) std::lround ((double) std::max (0L, v) / scale); };
    return { logical (extents[2]), logical (extents[0]), logical (extents[3]), logical (extents[1]) };
}

bool windowManagerRuns()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto check = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTING_WM_CHECK");
    if (check == None)
        return false;
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::GetXProperty property (display, x11->xDefaultRootWindow (display), check, 0, 1,
                                                               false, XA_WINDOW);
    return property.success && property.actualFormat == 32 && property.numItems == 1 && property.data != nullptr;
}

} // namespace quillstrand::desktop
