#include "desktop/XEventQueueWake.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace quillstrand::desktop
{

namespace
{
// Xlib turns each event it reads off the wire into an XEvent through a converter per event
// type (XESetWireToEvent), before it queues it: the one place that sees every event
// queued, whichever call read it.
using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);
constexpr int kEventTypes = 128;

struct Watched
{
    Display* display = nullptr;
    int wakeFd = -1;
    std::atomic<bool> woken { false };
    std::array<WireToEvent, kEventTypes> converters {};
};

// The connections watched: the framework's and the desktop code's own.
std::array<Watched, 4> watched;

Watched* find (Display* display)
{
    for (auto& w : watched)
        if (w.display == display)
            return &w;
    return nullptr;
}

Bool convertAndWake (Display* display, XEvent* event, xEvent* wire)
{
    auto* w = find (display);
    if (w == nullptr)
        return False;
    const auto convert = w->converters[(size_t) (wire->u.u.type & 0x7f)];
    const auto queued = convert != nullptr && convert (display, event, wire);
    if (queued && ! w->woken.exchange (true, std::memory_order_acq_rel))
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (w->wakeFd, &one, sizeof (one));
    }
    return queued ? True : False;
}
} // namespace

XEventQueueWake::XEventQueueWake (_XDisplay* displayToWatch, std::function<void()> handle)
    : display (displayToWatch), handler (std::move (handle))
{
    auto* slot = find (nullptr);
    if (display == nullptr || slot == nullptr || find (display) != nullptr)
        return;
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return;

    slot->wakeFd = wakeFd;
    slot->woken.store (false);
    slot->display = display;
    XLockDisplay (display);
    // Types 0 and 1 are errors and replies, never events.
    for (int type = 2; type < kEventTypes; ++type)
        slot->converters[(size_t) type] = XESetWireToEvent (display, type, convertAndWake);
    XUnlockDisplay (display);
    juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { wake(); });
}

XEventQueueWake::~XEventQueueWake()
{
    if (wakeFd < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
    if (auto* slot = display != nullptr ? find (display) : nullptr)
    {
        XLockDisplay (display);
        for (int type = 2; type < kEventTypes; ++type)
        {
            const auto current = XESetWireToEvent (display, type, slot->converters[(size_t) type]);
            if (current != convertAndWake) // put in place by someone else since: it stays
                XESetWireToEvent (display, type, current);
        }
        XUnlockDisplay (display);
        slot->display = nullptr;
    }
    ::close (wakeFd);
}

void XEventQueueWake::connectionClosed()
{
    if (auto* slot = find (display))
        slot->display = nullptr;
    display = nullptr;
}

void XEventQueueWake::wake()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (wakeFd, &count, sizeof (count));
    auto* slot = display != nullptr ? find (display) : nullptr;
    if (slot == nullptr)
        return;
    slot->woken.store (false, std::memory_order_release);
    handler();
}

} // namespace quillstrand::desktop
