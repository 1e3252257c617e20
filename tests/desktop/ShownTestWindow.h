#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace testsupport
{
/** A desktop window of the test's own, and a connection that moves it as another program
    does. When the framework first paints a new window it asks the server once more for the
    bounds it knows then: a move another program made before that paint is undone. show()
    waits for that paint, so that the tool's moves come after it. */
class ShownTestWindow
{
public:
    ShownTestWindow() : tool (XOpenDisplay (nullptr))
    {
        window.setContentNonOwned (&content, false);
    }

    ~ShownTestWindow()
    {
        if (tool != nullptr)
            XCloseDisplay (tool);
    }

    ShownTestWindow (const ShownTestWindow&) = delete;
    ShownTestWindow& operator= (const ShownTestWindow&) = delete;

    bool hasDisplay() const noexcept { return tool != nullptr; }

    /** Shows the window and returns once the framework has painted it and the map has
        reached the server. */
    bool show()
    {
        window.setVisible (true);
        const auto painted = pumpMessagesUntil ([this] { return content.painted; }, 10000);
        window.getPeer()->isMinimised(); // a round trip on the framework's connection
        return painted;
    }

    Window native() const { return (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(); }

    /** Moves the window as another program does, and returns once the server has done it. */
    void moveByTool (juce::Point<int> place) const
    {
        XMoveWindow (tool, native(), place.x, place.y);
        XSync (tool, False);
    }

    struct Content : juce::Component
    {
        void paint (juce::Graphics&) override { painted = true; }
        bool painted = false;
    };

    Display* tool;
    Content content;
    juce::DocumentWindow window { "Held", juce::Colours::black, juce::DocumentWindow::closeButton };
};
} // namespace testsupport
