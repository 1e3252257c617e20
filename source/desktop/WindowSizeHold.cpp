// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/WindowSizeHold.h"

#include <map>

namespace quillstrand::desktop
{

namespace
{
unsigned long nativeWindowOf (const juce::Component* window)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

// The size hints as a window manager reads them: a size in physical pixels, as the
// framework converts the window's bounds.
juce::Point<int> physicalSize (juce::Rectangle<int> logical)
{
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
    return { std::max (1, physical.getWidth()), std::max (1, physical.getHeight()) };
}

// The held windows' sizes (physical pixels), by X11 window.
std::map<::Window, juce::Point<int>>& heldSizes()
{
    static std::map<::Window, juce::Point<int>> sizes;
    return sizes;
}

// The framework's own entry for writing size hints, while ours stands in for it.
using SetSizeHints = void (*) (::Display*, ::Window, XSizeHints*);
SetSizeHints frameworkSetSizeHints = nullptr;

// Every size-hints write for a held window carries its one size as minimum and maximum.
void setSizeHintsWithHeldSize (::Display* display, ::Window window, XSizeHints* hints)
{
    const auto found = heldSizes().find (window);
    if (found == heldSizes().end() || hints == nullptr)
    {
        frameworkSetSizeHints (display, window, hints);
        return;
    }
    auto written = *hints;
    const auto size = found->second;
    written.flags |= PMinSize | PMaxSize;
    written.min_width = written.max_width = size.x;
    written.min_height = written.max_height = size.y;
    if ((written.flags & (USSize | PSize)) != 0)
    {
        written.width = size.x;
        written.height = size.y;
    }
    frameworkSetSizeHints (display, window, &written);
}

// Puts ours in place of the framework's entry (again, should the framework load it anew).
void standInForFrameworkSizeHints()
{
    auto& entry = juce::X11Symbols::getInstance()->xSetWMNormalHints;
    if (entry == setSizeHintsWithHeldSize)
        return;
    frameworkSetSizeHints = entry;
    entry = setSizeHintsWithHeldSize;
}
} // namespace

WindowSizeHold::~WindowSizeHold()
{
    forget();
}

void WindowSizeHold::hold (juce::Component& window, std::optional<juce::Rectangle<int>> bounds)
{
    if (DesktopConnection::frameworkDisplay() == nullptr)
        return;
    const auto changed = &window != held.getComponent() || bounds != heldBounds;
    if (&window != held.getComponent())
    {
        forget();
        held = &window;
        window.addComponentListener (this);
    }
    heldBounds = bounds;
    standInForFrameworkSizeHints();
    followNativeWindow();
    if (changed)
        writeHints();
}

void WindowSizeHold::forget()
{
    if (auto* window = held.getComponent())
        window->removeComponentListener (this);
    held = nullptr;
    heldBounds.reset();
    followNativeWindow();
}

void WindowSizeHold::componentParentHierarchyChanged (juce::Component&)
{
    // A new native window (the framework makes one when the window's style changes).
    followNativeWindow();
    writeHints();
}

void WindowSizeHold::componentBeingDeleted (juce::Component&)
{
    forget();
}

void WindowSizeHold::followNativeWindow()
{
    const auto window = nativeWindowOf (held.getComponent());
    if (window != native)
    {
        heldSizes().erase ((::Window) native);
        if (auto* connection = DesktopConnection::getInstanceWithoutCreating(); connection != nullptr && native != 0)
            connection->unwatch (native);
        native = window;
        framed = taken = false;
        if (auto* connection = DesktopConnection::get(); connection != nullptr && native != 0)
            connection->watch (native, *this);
    }
    if (native == 0)
        return;
    if (heldBounds)
        heldSizes()[(::Window) native] = physicalSize (*heldBounds);
    else
        heldSizes().erase ((::Window) native);
}

void WindowSizeHold::writeHints()
{
    auto* window = held.getComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    auto* display = DesktopConnection::frameworkDisplay();
    if (peer == nullptr || native == 0 || display == nullptr)
        return;

    // Written as the framework writes them (its place and size), on its own connection, so
    // that they reach the server in order with its requests; the held size is added on the way.
    const auto placed = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());
    XSizeHints hints {};
    hints.flags = USPosition | USSize;
    hints.x = placed.getX();
    hints.y = placed.getY();
    hints.width = placed.getWidth();
    hints.height = placed.getHeight();

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xSetWMNormalHints (display, (::Window) native, &hints);
    // Once the server has them, the window manager reads them before any request that
    // follows, whichever connection sends it.
    x11->xSync (display, False);
}

void WindowSizeHold::windowEvent (const XEvent& event)
{
    switch (event.type)
    {
        case ReparentNotify:
            framed = event.xreparent.parent != DefaultRootWindow (event.xany.display);
            taken = taken || framed;
            break;
        case MapNotify:
            taken = true;
            break;
        case UnmapNotify:
            taken = false;
            break;
        case ConfigureNotify:
        {
            // Inside a frame the server tells the offset in the frame: the place on the
            // screen is what the window manager tells in the events it sends.
            const auto& c = event.xconfigure;
            if (c.send_event || ! framed)
                toldPlace = { c.x, c.y };
            // Before the window manager took the window, the news is of the window's own
            // moves while hidden, not of its answer to the showing.
            if (taken && onConfigured)
                onConfigured (juce::Desktop::getInstance().getDisplays().physicalToLogical (
                    juce::Rectangle<int> (toldPlace.x, toldPlace.y, c.width, c.height)));
            break;
        }
        default:
            break;
    }
}

} // namespace quillstrand::desktop
