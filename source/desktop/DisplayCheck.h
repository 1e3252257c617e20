#pragma once

#include <juce_core/juce_core.h>

namespace quillstrand::desktop
{

/** Whether the program can reach its display, asked before anything else starts: the
    framework opens the audio device (and may start a JACK server) before its window, and
    crashes making that window where no display answers. Only X11 counts: the framework
    has no other way to the screen (under Wayland, XWayland sets DISPLAY). */
class DisplayCheck
{
public:
    /** What keeps the program off the display DISPLAY names, given that variable's value
        (nullptr where it is not set) and whether a connection to it opened; empty where
        nothing does. An empty value counts as not set: Xlib has nothing to open then. */
    static juce::String problem (const char* displayVariable, bool opened);

    /** Opens and closes a connection to the display DISPLAY names, and says what keeps
        the program off it; empty where it opens. */
    static juce::String problemNow();
};

} // namespace quillstrand::desktop
