#pragma once

#include "desktop/XEventQueueWake.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace quillstrand::desktop
{

/** The desktop code's own X11 connection, opened once and kept for the program's life:
    every reading the desktop code makes of the screen (the work area, a window's frame,
    state and size hints) goes through it, never through the framework's connection, whose
    events a reading outside the framework's own handler would leave waiting. It hears the
    structure events of the windows watched (their places and sizes as the server and the
    window manager tell them, in order). It also hands the events any reading leaves in
    Xlib's queue of either connection to that connection's handler before the message
    loop sleeps. Message thread only. */
class DesktopConnection : private juce::DeletedAtShutdown
{
public:
    /** Hears a watched window's structure events. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void windowEvent (const _XEvent& event) = 0;
    };

    /** The connection, opened at the first call; nullptr without a display. */
    static DesktopConnection* get();

    _XDisplay* display() const noexcept { return connection; }

    /** The framework's own connection, where it has one. */
    static _XDisplay* frameworkDisplay();

    /** Up to `count` 32-bit items of a window's property of the given type (an Xatom.h
        XA_ value); empty where the window has no such property. */
    std::vector<long> readProperty (unsigned long window, const char* name, unsigned long type, long count);

    /** Sends the window's structure events (configure, map, unmap, reparent) to the
        listener from now on, in the order the server sent them. One listener per window. */
    void watch (unsigned long window, Listener& listener);
    /** Stops sending the window's events. */
    void unwatch (unsigned long window);

    ~DesktopConnection() override;

    DesktopConnection (const DesktopConnection&) = delete;
    DesktopConnection& operator= (const DesktopConnection&) = delete;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (DesktopConnection, true)

private:
    DesktopConnection();
    void readEvents();
    void wakeFrameworkConnection();

    _XDisplay* connection = nullptr;
    std::map<unsigned long, Listener*> listeners;
    std::unique_ptr<XEventQueueWake> ownWake;
    std::unique_ptr<XEventQueueWake> frameworkWake;
    _XDisplay* frameworkWakeDisplay = nullptr;
};

} // namespace quillstrand::desktop
