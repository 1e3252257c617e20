// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "desktop/WindowSizeHold.h"

#include "desktop/ShownTestWindow.h"
#include "support/MessagePump.h"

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

    Display* display;
};
} // namespace

TEST (WindowSizeHold, EveryHintsWriteOfTheFrameworkCarriesTheWindowsOneSize)
{
    const HintsReader hints;
    if (hints.display == nullptr)
        GTEST_SKIP() << "needs an X display";

    // Read with no message delivered in between, after a round trip on the framework's
    // connection: what a window manager reading them then finds.
    const auto now = [&] (juce::Component& window)
    {
        window.getPeer()->isMinimised();
        return hints.read (window);
    };
    juce::DocumentWindow window ("Held", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setBounds (100, 100, 400, 300);
    window.setVisible (true);
    // The framework gives a window hints of its place and size only.
    EXPECT_EQ (now (window), juce::String ("free"));
    {
        quillstrand::desktop::WindowSizeHold hold;
        hold.hold (window, window.getBounds());
        EXPECT_EQ (hints.read (window), juce::String ("400x300")) << "told at once";

        // Its first paint of a new window asks for the window's bounds again, without a
        // move the window hears of.
        window.repaint();
        window.getPeer()->performAnyPendingRepaintsNow();
        EXPECT_EQ (now (window), juce::String ("400x300")) << "first painted";

        window.setTopLeftPosition (150, 120);
        EXPECT_EQ (now (window), juce::String ("400x300")) << "moved";

        hold.hold (window, window.getBounds().withSize (500, 280));
        window.setSize (500, 280);
        EXPECT_EQ (now (window), juce::String ("500x280")) << "a new size";

        // Full screen: the window manager may size it.
        hold.hold (window, std::nullopt);
        EXPECT_EQ (hints.read (window), juce::String ("free"));
        window.setTopLeftPosition (160, 120);
        EXPECT_EQ (now (window), juce::String ("free")) << "moved full screen";
        hold.forget();
    }
    // Let go, the framework's writes are its own again.
    window.setTopLeftPosition (170, 120);
    EXPECT_EQ (now (window), juce::String ("free")) << "let go";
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
    testsupport::ShownTestWindow shown;
    if (! shown.hasDisplay())
        GTEST_SKIP() << "needs an X display";

    auto& window = shown.window;
    window.setBounds (100, 100, 400, 300);
    quillstrand::desktop::WindowSizeHold hold;
    std::vector<juce::Rectangle<int>> told;
    hold.onConfigured = [&] (juce::Rectangle<int> bounds) { told.push_back (bounds); };
    hold.hold (window, window.getBounds());

    // The window's own moves while hidden are no answer to its showing.
    window.setTopLeftPosition (40, 20);
    ASSERT_TRUE (shown.show());
    for (const auto place : { juce::Point<int> (300, 200), { 40, 20 }, { 300, 200 } })
    {
        shown.moveByTool (place);
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! told.empty() && told.back().getPosition() == place; }, 5000))
            << "moved to " << place.toString();
    }
    // Each move once, as it came, back to an earlier place too, and nothing from before.
    const std::vector<juce::Rectangle<int>> expected { { 300, 200, 400, 300 }, { 40, 20, 400, 300 }, { 300, 200, 400, 300 } };
    EXPECT_EQ (told, expected);
}
