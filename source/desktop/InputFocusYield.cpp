// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/InputFocusYield.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

namespace
{
int yields = 0;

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
        return;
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
} // namespace

InputFocusYield::InputFocusYield()
{
    if (yields++ == 0)
        standInForFrameworkFocusRequests();
}

InputFocusYield::~InputFocusYield()
{
    --yields;
}

bool InputFocusYield::active() noexcept
{
    return yields > 0;
}

} // namespace quillstrand::desktop
