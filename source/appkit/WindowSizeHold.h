#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quillstrand::appkit
{

/** Tells the window manager the one size a desktop window takes: the window's size hints
    carry a minimum and a maximum equal to that size, so that no window manager stretches
    it, maximised or not. The framework writes the hints afresh without either whenever it
    moves or resizes the window, and again when it paints the window after a pause; this
    listens for every rewrite through an X11 connection of its own and adds them back.
    Without a display it does nothing. Message thread only. */
class WindowSizeHold
{
public:
    WindowSizeHold();
    ~WindowSizeHold();

    WindowSizeHold (const WindowSizeHold&) = delete;
    WindowSizeHold& operator= (const WindowSizeHold&) = delete;

    /** Holds the window at a size (logical pixels), or, with nothing, lets the window
        manager size it (full screen). Returns once the window manager can read the hints. */
    void hold (juce::Component& window, std::optional<juce::Rectangle<int>> bounds);

    /** Lets go of the window: its hints stay as they are. */
    void forget();

private:
    void watch (unsigned long window);
    void readEvents();
    void writeHints();

    void* connection = nullptr;                // the X11 Display, kept out of this header
    unsigned long watched = 0;                 // the X11 window, 0 for none
    std::optional<juce::Point<int>> heldSize; // width and height in physical pixels
};

} // namespace quillstrand::appkit
