#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quillstrand::appkit
{

/** The part of a monitor a window may use: the monitor within the work area the desktop
    announces (the screen less its panels and taskbars), or the whole monitor where none
    is announced or the announced area misses the monitor. */
juce::Rectangle<int> workAreaWithin (juce::Rectangle<int> monitor, std::optional<juce::Rectangle<int>> announced);

/** The work area the window manager announces for the current desktop, in the
    framework's logical pixels; nothing without a display or an announcement. The
    framework on Linux takes each display's user area to be the whole monitor, so this is
    read from the root window itself. Message thread. */
std::optional<juce::Rectangle<int>> announcedWorkArea();

/** The part of a display a window may use: workAreaWithin (its user area, announcedWorkArea()). */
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

} // namespace quillstrand::appkit
