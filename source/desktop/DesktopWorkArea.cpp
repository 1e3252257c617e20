#include "desktop/DesktopWorkArea.h"

#include "desktop/DesktopConnection.h"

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

// The current desktop's announced work area in physical pixels.
std::optional<juce::Rectangle<int>> readWorkArea (DesktopConnection& connection)
{
    const auto root = DefaultRootWindow (connection.display());
    const auto desktop = connection.readProperty (root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    // Without a current desktop the first one is taken. For index 2 the read asks for 12 items and
    // the area starts at item 8.
    const auto index = desktop.empty() ? 0L : desktop.front();
    // One x, y, width, height per desktop.
    const auto areas = connection.readProperty (root, "_NET_WORKAREA", XA_CARDINAL, 4 * (index + 1));
    // A list that ends before the current desktop's four items counts as no announcement, which
    // also keeps the pointer below within the data.
    if (index < 0 || (long) areas.size() < 4 * (index + 1))
        return std::nullopt;
    const auto* a = areas.data() + 4 * index;
    const juce::Rectangle<int> area ((int) a[0], (int) a[1], (int) a[2], (int) a[3]);
    return area.isEmpty() ? std::nullopt : std::optional (area);
}

// The struts of the top-level windows and of the windows one level below them (a
// reparenting window manager keeps a dock inside a frame of its own).
std::vector<DockStrut> readStruts (DesktopConnection& connection, juce::Point<int> screenSize)
{
    auto* display = connection.display();
    std::vector<DockStrut> struts;
    const auto readFrom = [&] (Window window)
    {
        // The 12-item form is preferred because it says which stretch of the edge is reserved. A
        // window with neither property yields an empty list, which fromProperty turns down.
        auto items = connection.readProperty (window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, 12);
        if (items.size() != 12)
            items = connection.readProperty (window, "_NET_WM_STRUT", XA_CARDINAL, 4);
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
        // Xlib allocates the list, so it is released here once its items are copied.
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
    // The limit of 1048576 lets each item fit an int and keeps the later subtractions from
    // overflowing.
    const auto at = [&items] (size_t i) { return (int) std::clamp (items[i], 0L, 1L << 20); };
    if (items.size() == 12)
        return DockStrut { at (0), at (1), at (2), at (3), at (4), at (5), at (6), at (7), at (8), at (9), at (10), at (11) };
    if (items.size() == 4)
    {
        // The short form names no stretches, so each strut spans its whole edge. Ends are
        // inclusive: a 1920 x 1080 screen gives 0 to 1919 and 0 to 1079.
        const auto lastX = screenSize.x - 1, lastY = screenSize.y - 1;
        return DockStrut { at (0), at (1), at (2), at (3), 0, lastY, 0, lastY, 0, lastX, 0, lastX };
    }
    return std::nullopt;
}

juce::Rectangle<int> workAreaWithin (juce::Rectangle<int> monitor, std::optional<juce::Rectangle<int>> announced)
{
    if (! announced)
        return monitor;
    // The announcement is one rectangle for the whole screen and may miss this monitor entirely;
    // the monitor then stays whole instead of shrinking to nothing.
    const auto inside = monitor.getIntersection (*announced);
    return inside.isEmpty() ? monitor : inside;
}

juce::Rectangle<int> workAreaFromStruts (juce::Rectangle<int> monitor, juce::Point<int> screenSize,
                                         const std::vector<DockStrut>& struts)
{
    // The edges start at the monitor's and only move inwards. Struts on the same edge do not add
    // up; the deepest one wins.
    auto left = monitor.getX(), top = monitor.getY(), right = monitor.getRight(), bottom = monitor.getBottom();
    for (const auto& s : struts)
    {
        // Each strut's room runs from its screen edge inwards; it counts where it reaches
        // into the monitor along a stretch of the edge that the monitor shares.
        if (s.left > monitor.getX() && meets (s.leftStartY, s.leftEndY, monitor.getY(), monitor.getBottom()))
            left = std::max (left, s.left);
        // Struts count from the screen's edge, not the monitor's. On a 3840 wide screen a right
        // strut of 60 ends at 3780: a monitor spanning 1920 to 3840 is cut there, one ending at
        // 1920 is not.
        if (screenSize.x - s.right < monitor.getRight() && s.right > 0
            && meets (s.rightStartY, s.rightEndY, monitor.getY(), monitor.getBottom()))
            right = std::min (right, screenSize.x - s.right);
        if (s.top > monitor.getY() && meets (s.topStartX, s.topEndX, monitor.getX(), monitor.getRight()))
            top = std::max (top, s.top);
        if (screenSize.y - s.bottom < monitor.getBottom() && s.bottom > 0
            && meets (s.bottomStartX, s.bottomEndX, monitor.getX(), monitor.getRight()))
            bottom = std::min (bottom, screenSize.y - s.bottom);
    }
    // Struts that meet or cross would leave no area, so they are ignored altogether.
    if (right <= left || bottom <= top)
        return monitor;
    return { left, top, right - left, bottom - top };
}

std::optional<juce::Rectangle<int>> announcedWorkArea()
{
    if (const auto& announcement = standIn())
        return *announcement;

    auto* connection = DesktopConnection::get();
    if (connection == nullptr)
        return std::nullopt;
    const auto physical = readWorkArea (*connection);
    if (! physical)
        return std::nullopt;
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical);
}

juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display)
{
    if (const auto& announcement = standIn())
        return workAreaWithin (display.userArea, *announcement);

    auto* connection = DesktopConnection::get();
    if (connection == nullptr)
        return display.userArea;

    auto* x = connection->display();
    const auto announced = readWorkArea (*connection);
    const juce::Point<int> screenSize (DisplayWidth (x, DefaultScreen (x)), DisplayHeight (x, DefaultScreen (x)));
    // Struts are read only without an announcement, since that takes requests for every window on
    // two levels of the tree.
    const auto struts = announced ? std::vector<DockStrut>() : readStruts (*connection, screenSize);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (announced)
        return workAreaWithin (display.userArea, displays.physicalToLogical (*announced));
    if (struts.empty())
        return display.userArea;
    // The struts are in physical pixels, so the monitor is converted to match them and the result
    // converted back, both times with this display's scale.
    const auto monitor = displays.logicalToPhysical (display.userArea, &display);
    return displays.physicalToLogical (workAreaFromStruts (monitor, screenSize, struts), &display);
}

ScopedWorkAreaAnnouncement::ScopedWorkAreaAnnouncement (std::optional<juce::Rectangle<int>> announced)
    : saved (standIn())
{
    // An empty argument still sets the outer optional, so it hides the desktop's real announcement
    // too.
    standIn() = announced;
}

ScopedWorkAreaAnnouncement::~ScopedWorkAreaAnnouncement()
{
    // Puts back what was there before, so nested announcements have to end in the reverse order of
    // their start.
    standIn() = saved;
}

} // namespace quillstrand::desktop
