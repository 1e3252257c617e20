#include "appkit/DesktopWorkArea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillstrand::appkit
{

namespace
{
// What a ScopedWorkAreaAnnouncement put in place of the desktop's own, when one lives.
std::optional<std::optional<juce::Rectangle<int>>>& standIn()
{
    static std::optional<std::optional<juce::Rectangle<int>>> announcement;
    return announcement;
}

// Up to `wanted` 32-bit items of a root window property of type CARDINAL.
std::vector<long> readCardinals (Display* display, const char* name, long wanted)
{
    std::vector<long> values;
    const auto property = XInternAtom (display, name, True);
    if (property == None)
        return values;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, DefaultRootWindow (display), property, 0, wanted, False, XA_CARDINAL,
                            &type, &format, &count, &remaining, &data) == Success
        && type == XA_CARDINAL && format == 32 && data != nullptr)
    {
        // Xlib hands 32-bit items over as longs.
        const auto* items = reinterpret_cast<const long*> (data);
        values.assign (items, items + count);
    }
    if (data != nullptr)
        XFree (data);
    return values;
}
} // namespace

juce::Rectangle<int> workAreaWithin (juce::Rectangle<int> monitor, std::optional<juce::Rectangle<int>> announced)
{
    if (! announced)
        return monitor;
    const auto inside = monitor.getIntersection (*announced);
    return inside.isEmpty() ? monitor : inside;
}

std::optional<juce::Rectangle<int>> announcedWorkArea()
{
    if (const auto& announcement = standIn())
        return *announcement;

    // A connection of our own: only the root window's properties are read.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;

    std::optional<juce::Rectangle<int>> area;
    const auto desktop = readCardinals (display, "_NET_CURRENT_DESKTOP", 1);
    const auto index = desktop.empty() ? 0L : desktop.front();
    // One x, y, width, height per desktop.
    const auto areas = readCardinals (display, "_NET_WORKAREA", 4 * (index + 1));
    if (index >= 0 && (long) areas.size() >= 4 * (index + 1))
    {
        const auto* a = areas.data() + 4 * index;
        const juce::Rectangle<int> physical ((int) a[0], (int) a[1], (int) a[2], (int) a[3]);
        if (! physical.isEmpty())
            area = juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
    }
    XCloseDisplay (display);
    return area;
}

juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display)
{
    return workAreaWithin (display.userArea, announcedWorkArea());
}

ScopedWorkAreaAnnouncement::ScopedWorkAreaAnnouncement (std::optional<juce::Rectangle<int>> announced)
    : saved (standIn())
{
    standIn() = announced;
}

ScopedWorkAreaAnnouncement::~ScopedWorkAreaAnnouncement()
{
    standIn() = saved;
}

} // namespace quillstrand::appkit
