#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quillstrand::desktop
{

/** Where a window with the given screen bounds goes so that it lies inside a display's
    work area (the display less its panels): where it is when it lies inside already,
    moved by the least distance when it fits, and at the area's top-left corner when it
    is wider or taller than the area. An empty area leaves the window where it is. */
juce::Point<int> placeInsideArea (juce::Rectangle<int> window, juce::Rectangle<int> userArea);

/** Where a new window centred on its monitor goes instead: centred in the monitor's work
    area (the monitor less its panels), then placed inside it by placeInsideArea. A window
    that is not centred on the monitor (a place it was given) stays where it is. */
juce::Point<int> centredInWorkArea (juce::Rectangle<int> window, juce::Rectangle<int> monitor, juce::Rectangle<int> workArea);

/** Moves a hidden desktop window that the framework centred on its display (as it places a
    new window) to the middle of that display's work area. Returns whether it moved.
    Message thread only. */
bool centreNewWindowInWorkArea (juce::Component& window);

/** The frame the window manager draws around a desktop window, where it tells; none otherwise. */
juce::BorderSize<int> windowManagerFrame (const juce::Component& window);

/** A desktop window's bounds on the screen with the frame the window manager draws
    around it, where it tells; the window's own bounds otherwise. */
juce::Rectangle<int> boundsWithFrame (const juce::Component& window);

/** Moves a desktop window (with the frame the window manager draws around it, where it
    tells) by placeInsideArea into the work area of the display it lies mostly on. A
    window grows from its top-left corner, so this is called after every size change.
    The window's outer bounds may be given where its own may be out of date (a size the
    window manager reported late). Returns whether it moved. Message thread only. */
bool keepWindowInsideDisplay (juce::Component& window, std::optional<juce::Rectangle<int>> outerBounds = {});

/** Whether the window manager sizes a desktop window its own way for now: it shows it
    maximised or full screen (the window's _NET_WM_STATE). Message thread only. */
bool windowManagerSizesWindow (const juce::Component& window);

/** The frame the window manager draws around a desktop window as it tells it now (its
    _NET_FRAME_EXTENTS, read afresh: the framework keeps the first frame it hears of,
    though a window manager may take a frame away again); none where it tells none.
    Message thread only. */
juce::BorderSize<int> currentWindowManagerFrame (const juce::Component& window);

/** Whether a window manager runs on the framework's display (it announces itself on the
    root window): it answers a window's requests, and places a window being shown. Message
    thread only. */
bool windowManagerRuns();

} // namespace quillstrand::desktop
