#pragma once

#include "desktop/DesktopConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace quillstrand::desktop
{

/** Tells the window manager the one size a desktop window takes: the window's size hints
    carry a minimum and a maximum equal to that size, so that no window manager stretches
    it, maximised or not, and a tiling one floats it. The framework writes the hints afresh
    with place and size only whenever it moves or resizes the window; each of those writes
    carries the held size too, so a window manager never reads hints without it.

    It also hears, in order, each place and size on the screen the window is told once the
    window manager has taken it (framed or mapped it): what the window manager answers the
    window's requests and the moves others make, as they happened (the framework reads the
    window's bounds afresh whenever it hears of a change, and passes on only changes), and
    tells them to onConfigured. Without a display it does nothing. Message thread only. */
class WindowSizeHold : private juce::ComponentListener, private DesktopConnection::Listener
{
public:
    WindowSizeHold() = default;
    ~WindowSizeHold() override;

    WindowSizeHold (const WindowSizeHold&) = delete;
    WindowSizeHold& operator= (const WindowSizeHold&) = delete;

    /** Holds the window at a size (the window's logical bounds; their place is not used),
        or, with nothing, lets the window manager size it (full screen). Returns once the
        window manager can read the hints. */
    void hold (juce::Component& window, std::optional<juce::Rectangle<int>> bounds);

    /** Lets go of the window: its hints stay as they are. */
    void forget();

    /** Called with the logical bounds on the screen the held window is told (the client
        window's, without a frame), as the server or the window manager told them. */
    std::function<void (juce::Rectangle<int>)> onConfigured;

private:
    void componentParentHierarchyChanged (juce::Component& window) override;
    void componentBeingDeleted (juce::Component& window) override;
    void windowEvent (const _XEvent& event) override;
    void followNativeWindow();
    void writeHints();

    unsigned long native = 0;     // the X11 window held, 0 for none
    bool framed = false;          // it lies in a window manager's frame
    bool taken = false;           // the window manager framed or mapped it
    juce::Point<int> toldPlace;   // the place on the screen last told, physical pixels
    juce::Component::SafePointer<juce::Component> held;
    std::optional<juce::Rectangle<int>> heldBounds; // logical
};

} // namespace quillstrand::desktop
