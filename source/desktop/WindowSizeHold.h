#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace quillstrand::desktop
{

/** Tells the window manager the one size a desktop window takes: the window's size hints
    carry a minimum and a maximum equal to that size, so that no window manager stretches
    it, maximised or not, and a tiling one floats it. The framework writes the hints afresh
    with place and size only whenever it moves or resizes the window, makes it a new
    native window, or paints it after a pause. Every rewrite is answered on the
    framework's own X11 connection, so that the hints follow the framework's in the one
    stream of requests and no older value overwrites a newer one: at once after each move
    and each new native window (before a hidden window is shown, the map request finds
    them), and for the rewrites nothing else announces, when an X11 connection of its own
    sees the property change. A rewrite keeps the place the framework last asked for: the
    framework also takes the places the window is told as its bounds.

    That connection also hears, in order, each place and size on the screen the window is
    told once the window manager has taken it (framed or mapped it): what the window
    manager answers the window's requests and the moves others make, as they happened (the
    framework reads the window's bounds afresh whenever it hears of a change, and passes on
    only changes). It tells them to onConfigured, and the places the window asks for in
    between to onAsked. Without a display it does nothing. Message thread only. */
class WindowSizeHold : private juce::ComponentListener
{
public:
    WindowSizeHold();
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

    /** Called with the logical place on the screen the held window asked the server for
        (the client window's, without a frame), once shown, whenever it asks for another:
        the framework writes the place it asks for into the hints with each move it makes,
        those asked of it and those it makes of itself (it asks again for the place it was
        last told when it first paints a new window). */
    std::function<void (juce::Point<int>)> onAsked;

private:
    void componentMovedOrResized (juce::Component& window, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& window) override;
    void componentBeingDeleted (juce::Component& window) override;
    void watchNativeWindow();
    void readEvents();
    bool hintsHold();
    std::optional<juce::Point<int>> askedPlace();
    void writeHints();

    void* connection = nullptr;   // the X11 Display that watches the property, kept out of this header
    unsigned long watched = 0;    // the X11 window watched, 0 for none
    bool framed = false;          // the watched window lies in a window manager's frame
    bool taken = false;           // the window manager framed or mapped the watched window
    juce::Point<int> toldPlace;   // the place on the screen last told, physical pixels
    std::optional<juce::Point<int>> lastAskedPlace; // the place the hints asked for as last read, physical
    juce::Component::SafePointer<juce::Component> held;
    std::optional<juce::Rectangle<int>> heldBounds; // logical
};

} // namespace quillstrand::desktop
