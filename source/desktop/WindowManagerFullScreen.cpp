// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/WindowManagerFullScreen.h"

namespace quillstrand::desktop
{

bool setWindowManagerFullScreen (juce::Component& window, bool on)
{
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (peer == nullptr || peer->getNativeHandle() == nullptr || display == nullptr)
        return false;

    // Sent on the framework's own connection, so that the window manager reads it before
    // the moves and resizes the window makes next, and answers them in that order.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    constexpr long removeState = 0, addState = 1, normalSource = 1;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.xclient.message_type = x11->xInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? addState : removeState;
    event.xclient.data.l[1] = (long) x11->xInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = normalSource;

    x11->xSendEvent (display, x11->xDefaultRootWindow (display), False,
                     SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x11->xFlush (display);
    return true;
}

} // namespace quillstrand::desktop
