#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillstrand::desktop
{

/** Whether the window manager on the framework's display moves a window for the program
    that asks it to: it runs (its check window names itself) and announces
    _NET_WM_MOVERESIZE among what it supports. Read afresh at each call, on the desktop
    code's own connection. Message thread only. */
bool windowManagerOffersMove();

/** Hands the move a press on a desktop window started to the window manager, as toolkits
    that draw their own title bars do: the framework's connection lets go of the pointer the
    press grabbed for it, and then asks the window manager, on that same connection so that
    the two keep their order, to move the window with that button from where it went down
    (_NET_WM_MOVERESIZE, direction 8, source 1). The window manager moves the window as it
    moves every window (partly off the screen, over a panel, with its own snapping), and the
    window hears nothing more of that button, not even its release.

    Does nothing and returns false where the window manager offers no such move, the window
    is not on the desktop, or the button is up already (the framework then has its release).
    `pressInWindow` in the window's logical pixels; `button` the X button, 1 to 3.
    Message thread only. */
bool handMoveToWindowManager (juce::Component& window, juce::Point<int> pressInWindow, int button);

/** Moves a desktop window taken by its own title bar as the window manager moves every
    window. A press on the window's own area (its title bar and border: its buttons and its
    content are other components) hands the move to the window manager where it offers one,
    and then tells the framework the button is up, so that the next press in the window is a
    press at once. Where no window manager offers it, and while the window is full screen or
    the window manager maximises it, the framework drags the window itself, as it does on
    its own: the window is kept from starting that drag at its press, and is started on it
    here once the choice is made; so also for a press the program hears only after the
    button came up again (a busy machine), which no window manager could take any more.
    Message thread only. */
class TitleBarDrag : private juce::MouseListener
{
public:
    TitleBarDrag() = default;
    ~TitleBarDrag() override;

    TitleBarDrag (const TitleBarDrag&) = delete;
    TitleBarDrag& operator= (const TitleBarDrag&) = delete;

    /** Follows the presses on this window from now on (nullptr: on none). A window let go
        of drags itself again. */
    void follow (juce::ResizableWindow* window);

    /** Called as the user takes the window by its own title bar, before it moves, and at
        each step of a drag the framework makes. */
    std::function<void()> onUserMoves;

private:
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    static void tellFrameworkButtonsAreUp (juce::Component& window);

    juce::Component::SafePointer<juce::ResizableWindow> followed;
    bool wasDraggable = true;
};

} // namespace quillstrand::desktop
