// The framework's X11 window system (its display connection and Xlib entry points).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/WindowNameProperty.h"

#include "desktop/DesktopConnection.h"

namespace quillstrand::desktop
{

bool setWindowNameProperty (juce::Component& window)
{
    auto* peer = window.isOnDesktop() ? window.getPeer() : nullptr;
    auto* own = DesktopConnection::get();
    auto* display = DesktopConnection::frameworkDisplay();
    if (peer == nullptr || peer->getNativeHandle() == nullptr || own == nullptr || display == nullptr)
        return false;

    // The names are looked up on the desktop code's own connection, since a lookup waits for
    // the server's answer; the properties go on the framework's, which waits for none, in
    // order with what it sends about the window.
    auto* names = own->display();
    const auto utf8 = XInternAtom (names, "UTF8_STRING", False);
    const Atom properties[] = { XInternAtom (names, "_NET_WM_NAME", False), XInternAtom (names, "_NET_WM_ICON_NAME", False) };
    const auto title = window.getName();
    const auto native = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    for (const auto property : properties)
        x11->xChangeProperty (display, native, property, utf8, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*> (title.toRawUTF8()), (int) title.getNumBytesAsUTF8());
    x11->xFlush (display);
    return true;
}

WindowNameProperty::~WindowNameProperty()
{
    follow (nullptr);
}

void WindowNameProperty::follow (juce::Component* newWindow)
{
    if (newWindow == window)
        return;
    if (window != nullptr)
        window->removeComponentListener (this);
    window = newWindow;
    if (window == nullptr)
        return;
    window->addComponentListener (this);
    setWindowNameProperty (*window);
}

void WindowNameProperty::componentNameChanged (juce::Component& changed)
{
    setWindowNameProperty (changed);
}

void WindowNameProperty::componentParentHierarchyChanged (juce::Component& changed)
{
    // A native window made again (the window put on the desktop anew) starts without it.
    setWindowNameProperty (changed);
}

void WindowNameProperty::componentBeingDeleted (juce::Component&)
{
    follow (nullptr);
}

} // namespace quillstrand::desktop
