#include "desktop/WindowSizeHold.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace
{
// A window's normal size hints read as a window manager reads them, through a connection
// of the test's own: "WxH" for a minimum equal to the maximum, "free" for neither.
struct HintsReader
{
    HintsReader() : display (XOpenDisplay (nullptr)) {}
    ~HintsReader()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    juce::String read (juce::Component& window) const
    {
        XSizeHints hints {};
        long supplied = 0;
        XGetWMNormalHints (display, (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), &hints, &supplied);
        if ((hints.flags & (PMinSize | PMaxSize)) == 0)
            return "free";
        if (hints.min_width != hints.max_width || hints.min_height != hints.max_height)
            return "a range";
        return juce::String (hints.min_width) + "x" + juce::String (hints.min_height);
    }

    // The place the hints ask a window manager for: "X,Y", or "none".
    juce::String place (juce::Component& window) const
    {
        XSizeHints hints {};
        long supplied = 0;
        XGetWMNormalHints (display, (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), &hints, &supplied);
        if ((hints.flags & (USPosition | PPosition)) == 0)
            return "none";
        return juce::String (hints.x) + "," + juce::String (hints.y);
    }

    Display* display;
};
} // namespace

TEST (WindowSizeHold, KeepsTheWindowManagerToldOfTheWindowsOneSizeWhateverTheFrameworkWrites)
{
    const HintsReader hints;
    if (hints.display == nullptr)
        GTEST_SKIP() << "needs an X display";

    juce::DocumentWindow window ("Held", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setBounds (100, 100, 400, 300);
    window.setVisible (true);
    const auto becomes = [&] (const juce::String& expected)
    {
        return testsupport::pumpMessagesUntil ([&] { return hints.read (window) == expected; }, 5000);
    };
    // The framework gives a window hints of its place and size only.
    EXPECT_TRUE (becomes ("free")) << hints.read (window);
    {
        quillstrand::desktop::WindowSizeHold hold;
        hold.hold (window, window.getBounds());
        EXPECT_EQ (hints.read (window), juce::String ("400x300")) << "told at once";

        // Moving the window, the framework writes its hints afresh; they are told again.
        // (Asking whether the window is minimised is a round trip on the framework's own
        // connection: its rewrite has reached the server when the answer comes.)
        window.setTopLeftPosition (150, 120);
        window.getPeer()->isMinimised();
        EXPECT_TRUE (becomes ("400x300")) << hints.read (window);

        hold.hold (window, window.getBounds().withSize (500, 280));
        window.setSize (500, 280);
        window.getPeer()->isMinimised();
        EXPECT_TRUE (becomes ("500x280")) << hints.read (window);

        // Full screen: the window manager may size it.
        hold.hold (window, std::nullopt);
        EXPECT_EQ (hints.read (window), juce::String ("free"));
        window.setTopLeftPosition (160, 120);
        window.getPeer()->isMinimised();
        EXPECT_TRUE (becomes ("free")) << hints.read (window);
        hold.forget();
    }
}

TEST (WindowSizeHold, HasTheHintsInPlaceWhenTheFrameworkIsDoneMovingTheWindowAndBeforeItShows)
{
    const HintsReader hints;
    if (hints.display == nullptr)
        GTEST_SKIP() << "needs an X display";

    // Read with no message delivered in between: a map request sent right after a move
    // finds what the server has by then.
    const auto now = [&] (juce::Component& window)
    {
        window.getPeer()->isMinimised(); // a round trip on the framework's connection
        return hints.read (window);
    };
    juce::DocumentWindow window ("Held", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setBounds (100, 100, 400, 300);
    quillstrand::desktop::WindowSizeHold hold;
    hold.hold (window, window.getBounds());
    EXPECT_EQ (now (window), juce::String ("400x300")) << "told at once";

    // Fitted while hidden, as the editor does before the window shows.
    window.setTopLeftPosition (40, 20);
    EXPECT_EQ (now (window), juce::String ("400x300")) << "moved while hidden";
    hold.hold (window, window.getBounds().withSize (500, 280));
    window.setSize (500, 280);
    EXPECT_EQ (now (window), juce::String ("500x280")) << "resized while hidden";

    window.setVisible (true);
    window.setTopLeftPosition (60, 30);
    EXPECT_EQ (now (window), juce::String ("500x280")) << "moved once shown";
}

TEST (WindowSizeHold, TellsEachPlaceTheWindowIsToldOnceShownInOrder)
{
    const HintsReader tool; // moves the window as another program does
    if (tool.display == nullptr)
        GTEST_SKIP() << "needs an X display";

    juce::DocumentWindow window ("Held", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setBounds (100, 100, 400, 300);
    quillstrand::desktop::WindowSizeHold hold;
    std::vector<juce::Rectangle<int>> told;
    hold.onConfigured = [&] (juce::Rectangle<int> bounds) { told.push_back (bounds); };
    hold.hold (window, window.getBounds());

    // The window's own moves while hidden are no answer to its showing.
    window.setTopLeftPosition (40, 20);
    window.getPeer()->isMinimised(); // a round trip on the framework's connection
    window.setVisible (true);
    window.getPeer()->isMinimised(); // the map request reaches the server before the tool's moves
    const auto native = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    for (const auto place : { juce::Point<int> (300, 200), { 40, 20 }, { 300, 200 } })
    {
        XMoveWindow (tool.display, native, place.x, place.y);
        XFlush (tool.display);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! told.empty() && told.back().getPosition() == place; }, 5000))
            << "moved to " << place.toString();
    }
    // Each move once, as it came, back to an earlier place too, and nothing from before.
    const std::vector<juce::Rectangle<int>> expected { { 300, 200, 400, 300 }, { 40, 20, 400, 300 }, { 300, 200, 400, 300 } };
    EXPECT_EQ (told, expected);
}

TEST (WindowSizeHold, AsksInTheHintsOnlyForThePlacesTheWindowAskedForAndTellsThem)
{
    const HintsReader tool; // moves the window as a window manager placing it does
    if (tool.display == nullptr)
        GTEST_SKIP() << "needs an X display";

    juce::DocumentWindow window ("Held", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setBounds (100, 100, 400, 300);
    quillstrand::desktop::WindowSizeHold hold;
    std::vector<juce::Point<int>> asked;
    hold.onAsked = [&] (juce::Point<int> place) { asked.push_back (place); };
    hold.hold (window, window.getBounds());
    window.setVisible (true);
    window.getPeer()->isMinimised(); // a round trip on the framework's connection
    EXPECT_EQ (tool.place (window), juce::String ("100,100"));

    // Told another place, the framework takes it as the window's bounds, and the hints are
    // written again for it: a window manager still placing the window would move it there.
    const auto native = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    XMoveWindow (tool.display, native, 300, 200);
    XFlush (tool.display);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.getPosition() == juce::Point<int> (300, 200); }, 5000));
    window.getPeer()->isMinimised();
    EXPECT_EQ (tool.place (window), juce::String ("100,100")) << "a place it was told";
    EXPECT_EQ (tool.read (window), juce::String ("400x300"));

    // Its own moves once shown are told as places it asked for, the tool's not.
    window.setTopLeftPosition (60, 30);
    window.getPeer()->isMinimised();
    EXPECT_EQ (tool.place (window), juce::String ("60,30")) << "a place of its own";
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! asked.empty(); }, 5000));
    const std::vector<juce::Point<int>> expected { { 60, 30 } };
    EXPECT_EQ (asked, expected);
}
