#include "desktop/DesktopWorkArea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace quillstrand::desktop
{

namespace
{
// What a ScopedWorkAreaAnnouncement put in place of the desktop's own, when one lives.
std::optional<std::optional<juce::Rectangle<int>>>& standIn()
{
    static std::optional<std::optional<juce::Rectangle<int>>> announcement;
    return announcement;
}

// Up to `wanted` 32-bit items of a window's property of type CARDINAL.
std::vector<long> readCardinals (Display* display, Window window, const char* name, long wanted)
{
    std::vector<long> values;
    const auto property = XInternAtom (display, name, True);
    if (property == None)
        return values;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, window, property, 0, wanted, False, XA_CARDINAL, &type, &format, &count,
                            &remaining, &data) == Success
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

// The current desktop's announced work area in physical pixels.
std::optional<juce::Rectangle<int>> readWorkArea (Display* display)
{
    const auto root = DefaultRootWindow (display);
    const auto desktop = readCardinals (display, root, "_NET_CURRENT_DESKTOP", 1);
    const auto index = desktop.empty() ? 0L : desktop.front();
    // One x, y, width, height per desktop.
    const auto areas = readCardinals (display, root, "_NET_WORKAREA", 4 * (index + 1));
    if (index < 0 || (long) areas.size() < 4 * (index + 1))
        return std::nullopt;
    const auto* a = areas.data() + 4 * index;
    const juce::Rectangle<int> area ((int) a[0], (int) a[1], (int) a[2], (int) a[3]);
    return area.isEmpty() ? std::nullopt : std::optional (area);
}

// The struts of the top-level windows and of the windows one level below them (a
// reparenting window manager keeps a dock inside a frame of its own).
std::vector<DockStrut> readStruts (Display* display, juce::Point<int> screenSize)
{
    std::vector<DockStrut> struts;
    const auto readFrom = [&] (Window window)
    {
        auto items = readCardinals (display, window, "_NET_WM_STRUT_PARTIAL", 12);
        if (items.size() != 12)
            items = readCardinals (display, window, "_NET_WM_STRUT", 4);
        if (const auto strut = DockStrut::fromProperty (items, screenSize))
            struts.push_back (*strut);
    };
    const auto childrenOf = [display] (Window window)
    {
        std::vector<Window> children;
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0 && list != nullptr)
            children.assign (list, list + count);
        if (list != nullptr)
            XFree (list);
        return children;
    };
    for (const auto top : childrenOf (DefaultRootWindow (display)))
    {
        readFrom (top);
        for (const auto inner : childrenOf (top))
            readFrom (inner);
    }
    return struts;
}

// Whether the inclusive stretch [first, last] meets the half-open [start, end).
bool meets (int first, int last, int start, int end) { return first < end && last >= start; }
} // namespace

std::optional<DockStrut> DockStrut::fromProperty (const std::vector<long>& items, juce::Point<int> screenSize)
{
    const auto at = [&items] (size_t i) { return (int) std::clamp (items[i], 0L, 1L << 20); };
    if (items.size() == 12)
        return DockStrut { at (0), at (1), at (2), at (3), at (4), at (5), at (6), at (7), at (8), at (9), at (10), at (11) };
    if (items.size() == 4)
    {
        const auto lastX = screenSize.x - 1, lastY = screenSize.y - 1;
        return DockStrut { at (0), at (1), at (2), at (3), 0, lastY, 0, lastY, 0, lastX, 0, lastX };
    }
    return std::nullopt;
}

juce::Rectangle<int> workAreaWithin (juce::Rectangle<int> monitor, std::optional<juce::Rectangle<int>> announced)
{
    if (! announced)
        return monitor;
    const auto inside = monitor.getIntersection (*announced);
    return inside.isEmpty() ? monitor : inside;
}

juce::Rectangle<int> workAreaFromStruts (juce::Rectangle<int> monitor, juce::Point<int> screenSize,
                                         const std::vector<DockStrut>& struts)
{
    auto left = monitor.getX(), top = monitor.getY(), right = monitor.getRight(), bottom = monitor.getBottom();
    for (const auto& s : struts)
    {
        // Each strut's room runs from its screen edge inwards; it counts where it reaches
        // into the monitor along a stretch of the edge that the monitor shares.
        if (s.left > monitor.getX() && meets (s.leftStartY, s.leftEndY, monitor.getY(), monitor.getBottom()))
            left = std::max (left, s.left);
        if (screenSize.x - s.right < monitor.getRight() && s.right > 0
            && meets (s.rightStartY, s.rightEndY, monitor.getY(), monitor.getBottom()))
            right = std::min (right, screenSize.x - s.right);
        if (s.top > monitor.getY() && meets (s.topStartX, s.topEndX, monitor.getX(), monitor.getRight()))
            top = std::max (top, s.top);
        if (screenSize.y - s.bottom < monitor.getBottom() && s.bottom > 0
            && meets (s.bottomStartX, s.bottomEndX, monitor.getX(), monitor.getRight()))
            bottom = std::min (bottom, screenSize.y - s.bottom);
    }
    if (right <= left || bottom <= top)
        return monitor;
    return { left, top, right - left, bottom - top };
}

std::optional<juce::Rectangle<int>> announcedWorkArea()
{
    if (const auto& announcement = standIn())
        return *announcement;

    // A connection of our own: only the root window's properties are read.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;
    const auto physical = readWorkArea (display);
    XCloseDisplay (display);
    if (! physical)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical);
}

juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display)
{
    if (const auto& announcement = standIn())
        return workAreaWithin (display.userArea, *announcement);

    // A connection of our own, for the time of the reading.
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        return display.userArea;

    const auto announced = readWorkArea (connection);
    const juce::Point<int> screenSize (DisplayWidth (connection, DefaultScreen (connection)),
                                       DisplayHeight (connection, DefaultScreen (connection)));
    const auto struts = announced ? std::vector<DockStrut>() : readStruts (connection, screenSize);
    XCloseDisplay (connection);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (announced)
        return workAreaWithin (display.userArea, displays.physicalToLogical (*announced));
    if (struts.empty())
        return display.userArea;
    const auto monitor = displays.logicalToPhysical (display.userArea, &display);
    return displays.physicalToLogical (workAreaFromStruts (monitor, screenSize, struts), &display);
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

} // namespace quillstrand::desktop
