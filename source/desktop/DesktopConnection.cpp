// The framework's X11 window system (its display connection) and its run loop's entry.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/DesktopConnection.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

JUCE_IMPLEMENT_SINGLETON (DesktopConnection)

::Display* DesktopConnection::frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

DesktopConnection* DesktopConnection::get()
{
    auto* instance = getInstance();
    if (instance == nullptr)
        return nullptr;
    instance->wakeFrameworkConnection();
    return instance->connection != nullptr ? instance : nullptr;
}

DesktopConnection::DesktopConnection()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    connection = display;
    juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
    ownWake = std::make_unique<XEventQueueWake> (display, [this] { readEvents(); });
}

DesktopConnection::~DesktopConnection()
{
    // At shutdown the framework may have closed its connection already.
    if (frameworkWake != nullptr && frameworkDisplay() != frameworkWakeDisplay)
        frameworkWake->connectionClosed();
    frameworkWake.reset();
    ownWake.reset();
    if (connection != nullptr)
    {
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (connection));
        XCloseDisplay (connection);
    }
    clearSingletonInstance();
}

void DesktopConnection::wakeFrameworkConnection()
{
    // The framework connects when it first needs to; its handler is the run loop's own.
    auto* display = frameworkDisplay();
    if (frameworkWake != nullptr || display == nullptr)
        return;
    frameworkWakeDisplay = display;
    frameworkWake = std::make_unique<XEventQueueWake> (
        display, [fd = ConnectionNumber (display)] { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); });
}

void DesktopConnection::watch (unsigned long window, Listener& listener)
{
    if (connection == nullptr || window == 0)
        return;
    listeners[window] = &listener;
    XSelectInput (connection, (::Window) window, StructureNotifyMask);
    // Once the server has it, it comes before any request that follows on another
    // connection (the framework's map of the window).
    XSync (connection, False);
}

void DesktopConnection::unwatch (unsigned long window)
{
    // Its events are let go by, not deselected: the window may be gone already, or go
    // before another connection's request to remove it reaches the server.
    listeners.erase (window);
}

std::vector<long> DesktopConnection::readProperty (unsigned long window, const char* name, unsigned long type, long count)
{
    std::vector<long> values;
    const auto property = connection != nullptr ? XInternAtom (connection, name, True) : None;
    if (property == None || window == 0)
        return values;

    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (connection, (::Window) window, property, 0, count, False, (Atom) type, &actualType, &format,
                            &items, &remaining, &data) == Success
        && actualType == (Atom) type && format == 32 && data != nullptr)
    {
        // Xlib hands 32-bit items over as longs.
        const auto* first = reinterpret_cast<const long*> (data);
        values.assign (first, first + items);
    }
    if (data != nullptr)
        XFree (data);
    return values;
}

void DesktopConnection::readEvents()
{
    while (XPending (connection) > 0)
    {
        XEvent event;
        XNextEvent (connection, &event);
        if (const auto found = listeners.find (event.xany.window); found != listeners.end())
            found->second->windowEvent (event);
    }
}

} // namespace quillstrand::desktop
