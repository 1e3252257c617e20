// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/WindowSizeHold.h"

#include <vector>

namespace quillstrand::desktop
{

namespace
{
::Display* displayOf (void* connection) { return static_cast<::Display*> (connection); }

::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

unsigned long nativeWindowOf (const juce::Component* window)
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

// The hints as a window manager reads them: a size in physical pixels, as the framework
// converts the window's bounds.
juce::Point<int> physicalSize (juce::Rectangle<int> logical)
{
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
    return { std::max (1, physical.getWidth()), std::max (1, physical.getHeight()) };
}
} // namespace

WindowSizeHold::WindowSizeHold()
{
    // Only for hearing of the property's changes: nothing is written on this connection.
    if (frameworkDisplay() == nullptr)
        return;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    connection = display;
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
}

WindowSizeHold::~WindowSizeHold()
{
    forget();
    if (auto* display = displayOf (connection))
    {
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XCloseDisplay (display);
    }
}

void WindowSizeHold::hold (juce::Component& window, std::optional<juce::Rectangle<int>> bounds)
{
    const auto changed = &window != held.getComponent() || bounds != heldBounds;
    if (&window != held.getComponent())
    {
        forget();
        held = &window;
        window.addComponentListener (this);
    }
    heldBounds = bounds;
    watchNativeWindow();
    writeHints();
    // Once the server has new ones, the window manager reads them before any request that
    // follows, whichever connection sends it.
    if (auto* display = frameworkDisplay(); display != nullptr && changed)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}

void WindowSizeHold::forget()
{
    if (auto* window = held.getComponent())
        window->removeComponentListener (this);
    held = nullptr;
    heldBounds.reset();
    watchNativeWindow();
}

void WindowSizeHold::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The framework has just written the hints without the bounds; they follow at once.
    writeHints();
}

void WindowSizeHold::componentParentHierarchyChanged (juce::Component&)
{
    // A new native window (the framework makes one when the window's style changes).
    watchNativeWindow();
    writeHints();
}

void WindowSizeHold::componentBeingDeleted (juce::Component&)
{
    forget();
}

void WindowSizeHold::watchNativeWindow()
{
    auto* display = displayOf (connection);
    const auto window = nativeWindowOf (held.getComponent());
    if (display == nullptr || window == watched)
        return;
    if (watched != 0)
        XSelectInput (display, (::Window) watched, NoEventMask);
    watched = window;
    framed = taken = false;
    lastAskedPlace.reset();
    if (watched != 0)
        XSelectInput (display, (::Window) watched, PropertyChangeMask | StructureNotifyMask);
    XFlush (display);
}

void WindowSizeHold::readEvents()
{
    auto* display = displayOf (connection);
    auto hintsChanged = false;
    // In the order it came: bounds told, or a place asked for (physical).
    struct News
    {
        bool asked;
        juce::Rectangle<int> bounds;
    };
    std::vector<News> news;
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (watched == 0 || event.xany.window != (::Window) watched)
            continue;
        switch (event.type)
        {
            case PropertyNotify:
                if (event.xproperty.atom == XA_WM_NORMAL_HINTS)
                {
                    hintsChanged = true;
                    // The framework writes the place it asks for into the hints with each
                    // move it makes; our rewrites keep it.
                    const auto place = askedPlace();
                    if (place != lastAskedPlace)
                    {
                        lastAskedPlace = place;
                        if (place && taken)
                            news.push_back ({ true, { place->x, place->y, 0, 0 } });
                    }
                }
                break;
            case ReparentNotify:
                framed = event.xreparent.parent != DefaultRootWindow (display);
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
                if (taken)
                    news.push_back ({ false, { toldPlace.x, toldPlace.y, c.width, c.height } });
                break;
            }
            default:
                break;
        }
    }
    // A rewrite of our own is heard too: it holds, and is not answered.
    if (hintsChanged && ! hintsHold())
        writeHints();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    for (const auto& item : news)
    {
        if (item.asked && onAsked)
            onAsked (displays.physicalToLogical (item.bounds.getPosition()));
        else if (! item.asked && onConfigured)
            onConfigured (displays.physicalToLogical (item.bounds));
    }
}

std::optional<juce::Point<int>> WindowSizeHold::askedPlace()
{
    XSizeHints hints {};
    long supplied = 0;
    if (watched == 0 || XGetWMNormalHints (displayOf (connection), (::Window) watched, &hints, &supplied) == 0
        || (hints.flags & (USPosition | PPosition)) == 0)
        return std::nullopt;
    return juce::Point<int> (hints.x, hints.y);
}

bool WindowSizeHold::hintsHold()
{
    XSizeHints hints {};
    long supplied = 0;
    if (watched == 0 || XGetWMNormalHints (displayOf (connection), (::Window) watched, &hints, &supplied) == 0)
        return true;
    const auto bounded = (hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize);
    if (! heldBounds)
        return (hints.flags & (PMinSize | PMaxSize)) == 0;
    const auto size = physicalSize (*heldBounds);
    return bounded && hints.min_width == size.x && hints.max_width == size.x && hints.min_height == size.y
        && hints.max_height == size.y;
}

void WindowSizeHold::writeHints()
{
    auto* window = held.getComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    auto* display = frameworkDisplay();
    if (peer == nullptr || peer->getNativeHandle() == nullptr || display == nullptr)
        return;

    const auto native = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();

    // The place stays the one the framework last asked for, as its hints give it: a place
    // the window was told is no request of its own, and the place in the hints tells the
    // window's own requests apart from the moves others make.
    XSizeHints hints {};
    XSizeHints asked {};
    long supplied = 0;
    if (XGetWMNormalHints (display, native, &asked, &supplied) != 0)
    {
        hints.flags = asked.flags & (USPosition | PPosition);
        hints.x = asked.x;
        hints.y = asked.y;
    }
    // The size as the framework gives it to the server, the bounds ours.
    const auto placed = juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());
    hints.flags |= USSize;
    hints.width = placed.getWidth();
    hints.height = placed.getHeight();
    if (heldBounds)
    {
        const auto size = physicalSize (*heldBounds);
        hints.flags |= PMinSize | PMaxSize;
        hints.width = hints.min_width = hints.max_width = size.x;
        hints.height = hints.min_height = hints.max_height = size.y;
    }

    x11->xSetWMNormalHints (display, native, &hints);
    x11->xFlush (display);
}

} // namespace quillstrand::desktop
