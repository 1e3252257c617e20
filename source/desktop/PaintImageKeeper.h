#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillstrand::desktop
{

/** Keeps the framework's paint image of a desktop window alive while the window is idle.

    On X11 the framework drops a window's paint image after three seconds with nothing to
    paint, and when it makes a new one it sends the window's place to the server again as a
    request of the window's own (it does so for a new window's first paint). A window manager
    that keeps windows which move themselves wholly on screen (IceWM) then pulls a window the
    user put partly off the screen back inside, at the first repaint after a pause: a press
    on the title bar is enough. Asked once a second to paint whatever is pending, the
    framework counts its image as used and keeps it; with nothing pending, nothing is
    painted. Message thread only. */
class PaintImageKeeper : private juce::Timer
{
public:
    ~PaintImageKeeper() override;

    /** Keeps the image of this window (nothing for nullptr) from now on. */
    void follow (juce::Component* window);

private:
    void timerCallback() override;

    juce::Component::SafePointer<juce::Component> followed;
};

} // namespace quillstrand::desktop
