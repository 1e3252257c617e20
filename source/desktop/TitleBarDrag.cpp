// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/TitleBarDrag.h"

#include "desktop/DesktopConnection.h"
#include "desktop/WindowPlacement.h"

#include <algorithm>

namespace quillstrand::desktop
{

namespace
{
// The window manager's own move, in _NET_WM_MOVERESIZE's words.
constexpr long kMoveDirection = 8;
constexpr long kSourceApplication = 1;

::Window checkWindowOf (DesktopConnection& connection, ::Window window)
{
    const auto check = connection.readProperty (window, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return check.size() == 1 ? (::Window) check.front() : None;
}
} // namespace

bool windowManagerOffersMove()
{
    auto* connection = DesktopConnection::get();
    if (connection == nullptr)
        return false;
    auto* display = connection->display();
    const auto root = DefaultRootWindow (display);

    // A window manager that was ended leaves its announcement on the root window, but its
    // check window is gone with it.
    const auto check = checkWindowOf (*connection, root);
    if (check == None || checkWindowOf (*connection, check) != check)
        return false;

    const auto moveResize = XInternAtom (display, "_NET_WM_MOVERESIZE", True);
    const auto supported = connection->readProperty (root, "_NET_SUPPORTED", XA_ATOM, 4096);
    return moveResize != None && std::find (supported.begin(), supported.end(), (long) moveResize) != supported.end();
}

bool handMoveToWindowManager (juce::Component& window, juce::Point<int> pressInWindow, int button)
{
    auto* connection = DesktopConnection::get();
    auto* framework = DesktopConnection::frameworkDisplay();
    auto* peer = window.getPeer();
    if (connection == nullptr || framework == nullptr || peer == nullptr || button < 1 || button > 3
        || ! windowManagerOffersMove())
        return false;

    auto* display = connection->display();
    const auto native = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    ::Window root = None, child = None;
    int rootX = 0, rootY = 0, inWindowX = 0, inWindowY = 0;
    unsigned int buttons = 0;
    if (XQueryPointer (display, native, &root, &child, &rootX, &rootY, &inWindowX, &inWindowY, &buttons) == False)
        return false;
    if ((buttons & ((unsigned int) Button1Mask << (button - 1))) == 0)
        return false;

    // Where the button went down on the screen, in physical pixels: the window stands where it
    // stood then (nothing drags it), while the pointer may have travelled on since. Handed the
    // press, the window manager makes up that travel at the pointer's next step.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto topLeft = window.getScreenPosition();
    const auto offset = displays.logicalToPhysical (topLeft + pressInWindow) - displays.logicalToPhysical (topLeft);

    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = native;
    message.xclient.message_type = XInternAtom (display, "_NET_WM_MOVERESIZE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = rootX - inWindowX + offset.x;
    message.xclient.data.l[1] = rootY - inWindowY + offset.y;
    message.xclient.data.l[2] = kMoveDirection;
    message.xclient.data.l[3] = button;
    message.xclient.data.l[4] = kSourceApplication;

    // The grab the press gave the framework's connection must be gone before the window
    // manager takes the pointer, so both go out on that connection, in this order. Neither
    // waits for a reply, so nothing of the framework's is read into Xlib's queue here.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xUngrabPointer (framework, CurrentTime);
    x11->xSendEvent (framework, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    x11->xFlush (framework);
    return true;
}

TitleBarDrag::~TitleBarDrag()
{
    follow (nullptr);
}

void TitleBarDrag::follow (juce::ResizableWindow* window)
{
    if (window == followed.getComponent())
        return;
    if (auto* old = followed.getComponent())
    {
        old->removeMouseListener (this);
        old->setDraggable (wasDraggable);
    }
    followed = window;
    if (window == nullptr)
        return;
    // Only the window's own presses: its content and its buttons are other components.
    window->addMouseListener (this, false);
    // The choice between the window manager's move and the framework's drag is made at each
    // press, after the window has had it: the window must not start its drag of itself.
    wasDraggable = window->isDraggable();
    window->setDraggable (false);
}

void TitleBarDrag::mouseDown (const juce::MouseEvent& event)
{
    auto* window = followed.getComponent();
    if (window == nullptr || event.eventComponent != window)
        return;
    if (onUserMoves)
        onUserMoves();
    if (! wasDraggable)
        return;

    const auto press = event.getEventRelativeTo (window);
    const auto button = press.mods.isLeftButtonDown() ? 1 : press.mods.isMiddleButtonDown() ? 2 : press.mods.isRightButtonDown() ? 3 : 0;
    // Full screen or maximised, the window does as the framework does.
    if (button != 0 && ! window->isFullScreen() && ! windowManagerSizesWindow (*window)
        && handMoveToWindowManager (*window, press.getMouseDownPosition(), button))
    {
        // After this press has been delivered: the window never hears the button come up.
        juce::MessageManager::callAsync ([handed = juce::Component::SafePointer<juce::Component> (window)]
                                         {
                                             if (auto* w = handed.getComponent())
                                                 tellFrameworkButtonsAreUp (*w);
                                         });
        return;
    }

    // The framework's own drag, started as the window starts it at a press of its own. Its
    // handler is reached through the listener interface, where it is public.
    window->setDraggable (true);
    static_cast<juce::MouseListener&> (*window).mouseDown (press);
    window->setDraggable (false);
}

void TitleBarDrag::mouseDrag (const juce::MouseEvent& event)
{
    if (event.eventComponent == followed.getComponent() && onUserMoves)
        onUserMoves();
}

void TitleBarDrag::tellFrameworkButtonsAreUp (juce::Component& window)
{
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* peer = window.getPeer();
    if (peer == nullptr || ! source.isDragging())
        return;
    // Where the pointer last was for the framework: a release there moves nothing.
    peer->handleMouseEvent (source.getType(), peer->globalToLocal (source.getScreenPosition()),
                            juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

} // namespace quillstrand::desktop
