#pragma once

#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace testsupport
{
inline int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

/** Stands in for a window manager: takes the map requests of new windows, reads what a
    window manager reads of each at that moment (its owner and its window type), then maps
    it, and lets configure requests through. Only where no window manager runs. */
class WindowManagerAtMap
{
public:
    struct Seen
    {
        Window transientFor = None;
        std::vector<Atom> types;
    };

    WindowManagerAtMap() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        const auto previous = XSetErrorHandler (ignoreXErrors);
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask);
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    ~WindowManagerAtMap()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtMap (const WindowManagerAtMap&) = delete;
    WindowManagerAtMap& operator= (const WindowManagerAtMap&) = delete;

    /** What the window showed at its map request, once it made one (up to 5 s). */
    std::optional<Seen> atMap (const std::function<Window()>& window)
    {
        std::optional<Seen> found;
        testsupport::pumpMessagesUntil (
            [&] {
                handleRequests();
                if (const auto it = seen.find (window()); it != seen.end())
                    found = it->second;
                return found.has_value();
            },
            5000);
        return found;
    }

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

private:
    void handleRequests()
    {
        // A window may be gone by the time its request is answered, as with any window manager.
        const auto previous = XSetErrorHandler (ignoreXErrors);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == MapRequest)
            {
                seen[event.xmaprequest.window] = read (event.xmaprequest.window);
                XMapWindow (display, event.xmaprequest.window);
            }
            else if (event.type == ConfigureRequest)
            {
                const auto& request = event.xconfigurerequest;
                XWindowChanges changes { request.x, request.y, request.width, request.height, request.border_width,
                                         request.above, request.detail };
                XConfigureWindow (display, request.window, (unsigned int) request.value_mask, &changes);
            }
        }
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    Seen read (Window window) const
    {
        Seen result;
        if (const auto owner = items (window, XA_WM_TRANSIENT_FOR, XA_WINDOW); ! owner.empty())
            result.transientFor = (Window) owner.front();
        for (auto type : items (window, atom ("_NET_WM_WINDOW_TYPE"), XA_ATOM))
            result.types.push_back ((Atom) type);
        return result;
    }

    std::vector<long> items (Window window, Atom property, Atom type) const
    {
        std::vector<long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, property, 0, 8, False, type, &actualType, &format, &count, &remaining,
                                &data)
                == Success
            && actualType == type && format == 32)
            values.assign ((const long*) data, (const long*) data + count);
        if (data != nullptr)
            XFree (data);
        return values;
    }

    Display* display;
    std::map<Window, Seen> seen;
};
} // namespace testsupport
