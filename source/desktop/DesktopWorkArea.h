#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace quillstrand::desktop
{

/** The part of a monitor a window may use: the monitor within the work area the desktop
    announces (the screen less its panels and taskbars), or the whole monitor where none
    is announced or the announced area misses the monitor. */
juce::Rectangle<int> workAreaWithin (juce::Rectangle<int> monitor, std::optional<juce::Rectangle<int>> announced);

/** The room a dock or panel window keeps for itself along the screen's edges (its
    _NET_WM_STRUT_PARTIAL): a depth from each edge of the whole screen, and the stretch of
    that edge it covers (first and last pixel, inclusive). Physical pixels. */
struct DockStrut
{
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    /** From a window's property: 12 items (_NET_WM_STRUT_PARTIAL), or 4 (_NET_WM_STRUT,
        which covers each whole edge of a screen of the given size); nothing otherwise. */
    static std::optional<DockStrut> fromProperty (const std::vector<long>& items, juce::Point<int> screenSize);
};

/** The part of a monitor a window may use where the window manager announces no work
    area: the monitor less the room each dock keeps along the screen's edges, where that
    room reaches into the monitor; the whole monitor if nothing of it would be left. The
    monitor and the screen (the root window's size) in physical pixels. */
juce::Rectangle<int> workAreaFromStruts (juce::Rectangle<int> monitor, juce::Point<int> screenSize,
                                         const std::vector<DockStrut>& struts);

/** The work area the window manager announces for the current desktop, in the
    framework's logical pixels; nothing without a display or an announcement. The
    framework on Linux takes each display's user area to be the whole monitor, so this is
    read from the root window itself. Message thread. */
std::optional<juce::Rectangle<int>> announcedWorkArea();

/** The part of a display a window may use: workAreaWithin (its user area, announcedWorkArea()),
    or, where no work area is announced (a tiling window manager), the display less the room
    its docks and panels keep (workAreaFromStruts). Message thread. */
juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display);

/** Stands in for the desktop's announcement while it lives, so that fitting can be
    tried against a taskbar without a window manager. Message thread. */
class ScopedWorkAreaAnnouncement
{
public:
    explicit ScopedWorkAreaAnnouncement (std::optional<juce::Rectangle<int>> announced);
    ~ScopedWorkAreaAnnouncement();

    ScopedWorkAreaAnnouncement (const ScopedWorkAreaAnnouncement&) = delete;
    ScopedWorkAreaAnnouncement& operator= (const ScopedWorkAreaAnnouncement&) = delete;

private:
    std::optional<std::optional<juce::Rectangle<int>>> saved;
};

} // namespace quillstrand::desktop
