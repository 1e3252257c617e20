// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

// The framework's X11 window system (its display connection).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "desktop/DesktopConnection.h"
#include "desktop/WindowSizeHold.h"

#include "desktop/ShownTestWindow.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>

#include <vector>

// A reading that waits for a reply, made outside a connection's own handler, reads the
// events that came meanwhile into Xlib's queue and leaves the socket empty: the message
// loop, which reads a connection only when its socket is readable, must still hand them on.
TEST (DesktopConnection, HandsEachConnectionTheEventsARoundTripLeftInXlibsQueue)
{
    testsupport::ShownTestWindow shown;
    auto* connection = quillstrand::desktop::DesktopConnection::get();
    if (! shown.hasDisplay() || connection == nullptr)
        GTEST_SKIP() << "needs an X display";

    auto& window = shown.window;
    window.setBounds (100, 100, 400, 300);
    quillstrand::desktop::WindowSizeHold hold;
    std::vector<juce::Rectangle<int>> told;
    hold.onConfigured = [&] (juce::Rectangle<int> bounds) { told.push_back (bounds); };
    hold.hold (window, window.getBounds());
    ASSERT_TRUE (shown.show());
    testsupport::pumpPendingMessages();

    // The framework's connection: the move's news read by a property read of its own.
    shown.moveByTool ({ 300, 200 });
    window.getPeer()->isMinimised();
    ASSERT_GT (XQLength (juce::XWindowSystem::getInstance()->getDisplay()), 0);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.getPosition() == juce::Point<int> (300, 200); }, 5000))
        << "the framework has the window at " << window.getPosition().toString();

    // The desktop code's own: the same by a reading of ours.
    testsupport::pumpPendingMessages();
    told.clear();
    shown.moveByTool ({ 250, 150 });
    connection->readProperty (shown.native(), "WM_NORMAL_HINTS", XA_WM_SIZE_HINTS, 18);
    ASSERT_GT (XQLength (connection->display()), 0);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! told.empty() && told.back().getPosition() == juce::Point<int> (250, 150); }, 5000))
        << [&] { juce::String t; for (auto& b : told) t << b.toString() << "; "; return t; }();
}
