#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Asks the window manager to show a desktop window full screen, over the whole
    display and above its panels (the freedesktop window-state protocol), or to
    end that state. The framework only resizes a kiosk window on Linux, which
    leaves the desktop's panels on top of it.

    Returns false when the component is not a window on an X11 desktop (no peer,
    no display); then nothing is asked. Message thread only. */
bool setWindowManagerFullScreen (juce::Component& window, bool on);

} // namespace quillstrand::desktop
