/*
 * Writes equal minimum and maximum sizes into a window's X11 size hints and puts them back when
 * the property is rewritten without them. hold picks the window and the size, writes the hints and
 * syncs; from then on the event loop calls readEvents when the private connection has data, and a
 * change of the hints leads to writeHints again. These steps share the connection, the watched
 * window and the held size.
 */
#include "appkit/WindowSizeHold.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillstrand::appkit
{

namespace
{
::Display* displayOf (void* connection) { return static_cast<::Display*> (connection); }
} // namespace

WindowSizeHold::WindowSizeHold()
{
    // A connection of our own: it receives the window's property changes beside the framework's.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    connection = display;
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
}

WindowSizeHold::~WindowSizeHold()
{
    if (auto* display = displayOf (connection))
    {
        // The descriptor comes from the display and its callback reads from it, so this has to
        // precede the close.
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XCloseDisplay (display);
    }
}

void WindowSizeHold::hold (juce::Component& window, std::optional<juce::Rectangle<int>> bounds)
{
    auto* peer = window.getPeer();
    if (connection == nullptr || peer == nullptr || peer->getNativeHandle() == nullptr)
        return;

    std::optional<juce::Point<int>> size;
    if (bounds)
    {
        // The hints count physical pixels: 800 by 600 at a scale of 1.5 becomes 1200 by 900.
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (*bounds);
        size = juce::Point<int> (std::max (1, physical.getWidth()), std::max (1, physical.getHeight()));
    }
    const auto handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (handle == watched && size == heldSize)
        return;

    // A change of window goes through forget, which clears heldSize, so the new size has to be set
    // after this call.
    watch (handle);
    heldSize = size;
    writeHints();
    // Once the server has the hints, the window manager reads them before any request
    // that follows, whichever connection sends it.
    XSync (displayOf (connection), False);
    // XSync may have moved events into Xlib's own queue, where the descriptor no longer signals
    // them, so they are drained here.
    readEvents();
}

void WindowSizeHold::forget()
{
    if (connection != nullptr && watched != 0)
    {
        XSelectInput (displayOf (connection), (::Window) watched, NoEventMask);
        XSync (displayOf (connection), False);
    }
    watched = 0;
    heldSize.reset();
}

void WindowSizeHold::watch (unsigned long window)
{
    if (window == watched)
        return;
    forget();
    watched = window;
    XSelectInput (displayOf (connection), (::Window) window, PropertyChangeMask);
}

void WindowSizeHold::readEvents()
{
    auto* display = displayOf (connection);
    if (display == nullptr)
        return;
    auto hintsChanged = false;
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        // Events of a window watched earlier can still be queued, hence the window test. Several
        // changes in one batch lead to a single write.
        hintsChanged = hintsChanged
                    || (event.type == PropertyNotify && event.xproperty.window == (::Window) watched
                        && event.xproperty.atom == XA_WM_NORMAL_HINTS);
    }
    if (hintsChanged)
        writeHints();
}

void WindowSizeHold::writeHints()
{
    auto* display = displayOf (connection);
    if (display == nullptr || watched == 0)
        return;

    XSizeHints hints {};
    long supplied = 0;
    if (XGetWMNormalHints (display, (::Window) watched, &hints, &supplied) == 0)
        hints = {};

    // The place and size the framework wrote stay; only the bounds are ours.
    const auto bounded = (hints.flags & (PMinSize | PMaxSize)) != 0;
    if (! heldSize)
    {
        if (! bounded)
            return;
        hints.flags &= ~(PMinSize | PMaxSize);
    }
    else
    {
        const auto w = heldSize->x, h = heldSize->y;
        // Our own write raises a property change too; finding the bounds already in place ends the
        // exchange here.
        if ((hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) && hints.min_width == w
            && hints.max_width == w && hints.min_height == h && hints.max_height == h)
            return;
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = w;
        hints.min_height = hints.max_height = h;
    }
    XSetWMNormalHints (display, (::Window) watched, &hints);
    // No XSync follows when readEvents is the caller, so the request is sent out here.
    XFlush (display);
}

} // namespace quillstrand::appkit
