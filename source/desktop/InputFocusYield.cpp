// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/InputFocusYield.h"

#include "desktop/DesktopConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace quillstrand::desktop
{

namespace
{
int yields = 0;
// The window the program last asked the focus for while yielding, None for none.
::Window heldBack = None;

using SetInputFocus = void (*) (::Display*, ::Window, int, ::Time);
using SendEvent = Status (*) (::Display*, ::Window, Bool, long, XEvent*);
SetInputFocus frameworkSetInputFocus = nullptr;
SendEvent frameworkSendEvent = nullptr;

// What the user does: a press of a mouse button in one of the program's windows, which
// the framework answers by taking the focus before it hands the press on.
bool userIsClicking()
{
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

void setInputFocusUnlessYielding (::Display* display, ::Window window, int revertTo, ::Time time)
{
    // The framework's answer to WM_TAKE_FOCUS carries the window manager's time; its own
    // requests carry none.
    if (yields > 0 && time == CurrentTime && ! userIsClicking())
    {
        heldBack = window;
        return;
    }
    heldBack = None;
    frameworkSetInputFocus (display, window, revertTo, time);
}

Status sendEventUnlessActivating (::Display* display, ::Window destination, Bool propagate, long mask, XEvent* event)
{
    if (yields > 0 && event != nullptr && event->type == ClientMessage && ! userIsClicking())
        if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            system != nullptr && event->xclient.message_type == system->getAtoms().activeWin)
            return True;
    return frameworkSendEvent (display, destination, propagate, mask, event);
}

// Puts ours in place of the framework's entries (again, should the framework load them anew).
void standInForFrameworkFocusRequests()
{
    auto* x11 = juce::X11Symbols::getInstance();
    if (x11->xSetInputFocus != setInputFocusUnlessYielding)
    {
        frameworkSetInputFocus = x11->xSetInputFocus;
        x11->xSetInputFocus = setInputFocusUnlessYielding;
    }
    if (x11->xSendEvent != sendEventUnlessActivating)
    {
        frameworkSendEvent = x11->xSendEvent;
        x11->xSendEvent = sendEventUnlessActivating;
    }
}

// Whether the X focus is nobody's: on the root window, or on none, as it is once the
// window that had it has gone and no window manager gave it to another. Asked on the
// desktop code's own connection, whose reply leaves no framework events waiting.
bool inputFocusIsNobodys()
{
    auto* connection = DesktopConnection::get();
    if (connection == nullptr)
        return false;
    ::Window focus = None;
    int revertTo = 0;
    XGetInputFocus (connection->display(), &focus, &revertTo);
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow (connection->display());
}

void giveHeldBackFocus (::Window window)
{
    if (! inputFocusIsNobodys())
        return;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window && peer->getComponent().isShowing())
        {
            peer->grabFocus();
            // Sent now: the message loop may sleep before anything else flushes the
            // framework's connection.
            if (auto* display = DesktopConnection::frameworkDisplay())
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xFlush (display);
            }
            return;
        }
}
} // namespace

InputFocusYield::InputFocusYield()
{
    if (yields++ == 0)
        standInForFrameworkFocusRequests();
}

InputFocusYield::~InputFocusYield()
{
    if (--yields == 0)
        if (const auto window = std::exchange (heldBack, None); window != None)
            giveHeldBackFocus (window);
}

bool InputFocusYield::active() noexcept
{
    return yields > 0;
}

} // namespace quillstrand::desktop
