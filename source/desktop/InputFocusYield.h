#pragma once

namespace quillstrand::desktop
{

/** Leaves the X input focus to another program's window opened for this one (the
    desktop's file chooser) while one of these lives: the program then moves the focus only
    where the user clicks into one of its windows, or where the window manager hands it a
    window of its own (WM_TAKE_FOCUS).

    The framework moves the focus with the server's current time (CurrentTime). A window
    manager that stamps its own focus requests with the time of the last event it read, as
    i3 does, is then refused by the server while that stamp is older: a window of the
    program's that takes the focus back, as it does when a menu closes, before the other
    program's window maps, makes the window manager's request for that window fail, with
    the window drawn as focused and the keys going to the program. The window manager tries
    no more, not even when the user clicks into the other window. So the framework's focus
    requests (XSetInputFocus, and _NET_ACTIVE_WINDOW asked of the window manager) that come
    from the program itself are held back meanwhile: a component that asks for the keyboard
    focus then does not get it. When the last one goes, the window the program asked the
    focus for last takes it, where the focus is then nobody's (the other window has gone and
    no window manager gave the focus to another); a window manager that gives the focus back
    to the program's window, or another program that has it, keeps it.

    Any number may live at once. Message thread only. */
class InputFocusYield
{
public:
    InputFocusYield();
    ~InputFocusYield();

    InputFocusYield (const InputFocusYield&) = delete;
    InputFocusYield& operator= (const InputFocusYield&) = delete;

    /** Whether one lives now. */
    static bool active() noexcept;
};

} // namespace quillstrand::desktop
