#include "desktop/WindowManagerFullScreen.h"

#include <X11/Xlib.h>

namespace quillstrand::desktop
{

bool setWindowManagerFullScreen (juce::Component& window, bool on)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;

    // A connection of our own: the request is addressed to the root window, so
    // it reaches the window manager whichever connection sends it.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    constexpr long removeState = 0, addState = 1, normalSource = 1;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? addState : removeState;
    event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = normalSource;

    XSendEvent (display, DefaultRootWindow (display), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return true;
}

} // namespace quillstrand::desktop
