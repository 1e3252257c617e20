// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "desktop/TitleBarDrag.h"

#include "desktop/ShownTestWindow.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace
{
// What a stand-in for a window manager announces on the root window.
enum class Announces
{
    nothing,            // no window manager runs
    everythingButMoves, // one runs, but moves no window for its client
    moves               // one runs and announces _NET_WM_MOVERESIZE
};

/** Stands in for a window manager as far as the move goes: announces itself on the root
    window (and takes the announcement away again), and hears the client messages sent to
    the root window, as a window manager does, on a connection of its own. */
class StandInWindowManager
{
public:
    explicit StandInWindowManager (Announces announces) : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        root = DefaultRootWindow (display);
        XSelectInput (display, root, SubstructureNotifyMask);
        if (announces != Announces::nothing)
        {
            check = XCreateSimpleWindow (display, root, -10, -10, 1, 1, 0, 0, 0);
            const auto checkAtom = atom ("_NET_SUPPORTING_WM_CHECK");
            XChangeProperty (display, root, checkAtom, XA_WINDOW, 32, PropModeReplace, (unsigned char*) &check, 1);
            XChangeProperty (display, check, checkAtom, XA_WINDOW, 32, PropModeReplace, (unsigned char*) &check, 1);
            std::vector<Atom> supported { atom ("_NET_WM_STATE"), atom ("_NET_ACTIVE_WINDOW") };
            if (announces == Announces::moves)
                supported.push_back (atom ("_NET_WM_MOVERESIZE"));
            XChangeProperty (display, root, atom ("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                             (unsigned char*) supported.data(), (int) supported.size());
        }
        XSync (display, False);
    }

    ~StandInWindowManager()
    {
        if (display == nullptr)
            return;
        if (check != None)
        {
            XDeleteProperty (display, root, atom ("_NET_SUPPORTING_WM_CHECK"));
            XDeleteProperty (display, root, atom ("_NET_SUPPORTED"));
            XDestroyWindow (display, check);
        }
        XCloseDisplay (display);
    }

    StandInWindowManager (const StandInWindowManager&) = delete;
    StandInWindowManager& operator= (const StandInWindowManager&) = delete;

    /** The move requests heard so far, in order. */
    const std::vector<XClientMessageEvent>& moveRequests()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == atom ("_NET_WM_MOVERESIZE"))
                requests.push_back (event.xclient);
        }
        return requests;
    }

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

    Display* display;
    Window root = None;

private:
    Window check = None;
    std::vector<XClientMessageEvent> requests;
};

/** The pointer and its first button, moved and pressed as a user does (XTest). Lets the
    button go at the end, should a test stop halfway. */
struct TestPointer
{
    explicit TestPointer (Display* displayToUse) : display (displayToUse) {}
    ~TestPointer()
    {
        if (down)
            press (false);
    }

    void moveTo (juce::Point<int> place) const
    {
        XTestFakeMotionEvent (display, -1, place.x, place.y, CurrentTime);
        XSync (display, False);
    }

    void press (bool shouldBeDown)
    {
        XTestFakeButtonEvent (display, 1, shouldBeDown ? True : False, CurrentTime);
        XSync (display, False);
        down = shouldBeDown;
    }

    Display* display;
    bool down = false;
};

struct PressCounter : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    int downs = 0, ups = 0;
};

bool frameworkHoldsNoButton()
{
    return ! juce::Desktop::getInstance().getMainMouseSource().isDragging()
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

// The window's place as the server has it.
juce::Point<int> placeOnServer (Display* display, Window window)
{
    Window child = None;
    int x = 0, y = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y };
}

// On the title bar, clear of its buttons at the right end.
constexpr juce::Point<int> kOnTitleBar { 150, 10 };
} // namespace

TEST (TitleBarDrag, AWindowManagerThatMovesWindowsIsHandedTheMoveAndTheNextPressIsAPressAtOnce)
{
    testsupport::ShownTestWindow shown;
    if (! shown.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    StandInWindowManager windowManager (Announces::moves);
    ASSERT_TRUE (quillstrand::desktop::windowManagerOffersMove());

    auto& window = shown.window;
    window.setBounds (100, 100, 400, 300);
    ASSERT_TRUE (shown.show());
    quillstrand::desktop::TitleBarDrag drag;
    drag.follow (&window);
    int userMoves = 0;
    drag.onUserMoves = [&] { ++userMoves; };
    PressCounter contentPresses;
    shown.content.addMouseListener (&contentPresses, false);

    TestPointer pointer (shown.tool);
    const auto press = window.getPosition() + kOnTitleBar;
    pointer.moveTo (press);
    pointer.press (true);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! windowManager.moveRequests().empty(); }))
        << "no move asked of the window manager";
    const auto request = windowManager.moveRequests().front();
    EXPECT_EQ (request.window, shown.native());
    EXPECT_EQ (request.format, 32);
    const std::vector<long> data (request.data.l, request.data.l + 5);
    EXPECT_EQ (data, (std::vector<long> { press.x, press.y, 8, 1, 1 })) << "the press on the screen, a move, button 1, an application";
    EXPECT_EQ (userMoves, 1);

    // The framework let go of the pointer: the window manager can take it.
    EXPECT_EQ (XGrabPointer (windowManager.display, windowManager.root, False, ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
               GrabSuccess);
    // It moves the window with the pointer; the button comes up under its grab.
    pointer.moveTo (press + juce::Point<int> (200, 100));
    shown.moveByTool ({ 300, 200 });
    pointer.press (false);
    XUngrabPointer (windowManager.display, CurrentTime);
    XSync (windowManager.display, False);

    EXPECT_TRUE (testsupport::pumpMessagesUntil (frameworkHoldsNoButton)) << "the framework still holds the button as pressed";
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.getPosition() == juce::Point<int> (300, 200); }))
        << "the window stands at " << window.getPosition().toString();

    // A press in the window right after is a press: on the content, and on the title bar again.
    pointer.moveTo ({ 450, 300 });
    pointer.press (true);
    pointer.press (false);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return contentPresses.downs == 1 && contentPresses.ups == 1; }))
        << contentPresses.downs << " presses and " << contentPresses.ups << " releases on the content";
    pointer.moveTo (juce::Point<int> (300, 200) + kOnTitleBar);
    pointer.press (true);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return windowManager.moveRequests().size() == 2; }))
        << "the next press on the title bar asked no move";
    pointer.press (false);
    EXPECT_TRUE (testsupport::pumpMessagesUntil (frameworkHoldsNoButton));
    EXPECT_EQ (placeOnServer (shown.tool, shown.native()), juce::Point<int> (300, 200)) << "the framework moved the window";
    shown.content.removeMouseListener (&contentPresses);
}

TEST (TitleBarDrag, AClickOnTheTitleBarDoneBeforeTheProgramHearsOfItStaysAClick)
{
    testsupport::ShownTestWindow shown;
    if (! shown.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    StandInWindowManager windowManager (Announces::moves);

    auto& window = shown.window;
    window.setBounds (100, 100, 400, 300);
    ASSERT_TRUE (shown.show());
    quillstrand::desktop::TitleBarDrag drag;
    drag.follow (&window);
    PressCounter windowPresses;
    window.addMouseListener (&windowPresses, false);

    // Down and up before a message is delivered: the button is up when the press is heard.
    TestPointer pointer (shown.tool);
    pointer.moveTo (window.getPosition() + kOnTitleBar);
    pointer.press (true);
    pointer.press (false);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return windowPresses.ups == 1; }));
    testsupport::pumpPendingMessages();
    EXPECT_TRUE (windowManager.moveRequests().empty()) << "a move asked after the button came up";
    EXPECT_EQ (windowPresses.downs, 1);
    EXPECT_TRUE (frameworkHoldsNoButton());
    window.removeMouseListener (&windowPresses);
}

TEST (TitleBarDrag, WhereNoWindowManagerMovesTheWindowTheFrameworkDragsItToWhereTheButtonComesUp)
{
    struct Case
    {
        const char* what;
        Announces announces;
        bool fullScreen;
        juce::Point<int> travel; // of the window: none where the framework does not drag
    };
    const Case cases[] {
        { "no window manager", Announces::nothing, false, { 240, 120 } },
        { "a window manager that moves no window for its client", Announces::everythingButMoves, false, { 240, 120 } },
        { "full screen, as the framework does", Announces::moves, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::ShownTestWindow shown;
        if (! shown.hasDisplay())
            GTEST_SKIP() << "needs an X display";
        StandInWindowManager windowManager (c.announces);

        auto& window = shown.window;
        window.setBounds (100, 100, 400, 300);
        ASSERT_TRUE (shown.show());
        if (c.fullScreen)
            window.setFullScreen (true);
        testsupport::pumpPendingMessages();
        const auto start = placeOnServer (shown.tool, shown.native());
        quillstrand::desktop::TitleBarDrag drag;
        drag.follow (&window);

        // Each step once the window has followed the one before, as a user's hand does.
        TestPointer pointer (shown.tool);
        const auto press = start + kOnTitleBar;
        pointer.moveTo (press);
        pointer.press (true);
        for (int step = 1; step <= 4; ++step)
        {
            pointer.moveTo (press + juce::Point<int> (240, 120) * step / 4);
            const auto expected = start + c.travel * step / 4;
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.getPosition() == expected; }, 2000))
                << "step " << step << ": the window stands at " << window.getPosition().toString();
        }
        pointer.press (false);
        EXPECT_TRUE (testsupport::pumpMessagesUntil (frameworkHoldsNoButton));
        testsupport::pumpPendingMessages();
        EXPECT_EQ (placeOnServer (shown.tool, shown.native()), start + c.travel);
        EXPECT_TRUE (windowManager.moveRequests().empty());
        drag.follow (nullptr);
        EXPECT_TRUE (window.isDraggable()) << "let go, the window drags itself again";
    }
}

TEST (TitleBarDrag, ADragHeardOnlyAfterTheButtonCameUpEndsWhereItCameUpAndAsksTheWindowManagerNothing)
{
    for (const auto announces : { Announces::nothing, Announces::moves })
    {
        SCOPED_TRACE (announces == Announces::nothing ? "no window manager" : "a window manager that moves windows");
        testsupport::ShownTestWindow shown;
        if (! shown.hasDisplay())
            GTEST_SKIP() << "needs an X display";
        StandInWindowManager windowManager (announces);

        auto& window = shown.window;
        window.setBounds (100, 100, 400, 300);
        ASSERT_TRUE (shown.show());
        quillstrand::desktop::TitleBarDrag drag;
        drag.follow (&window);
        int userMoves = 0;
        drag.onUserMoves = [&] { ++userMoves; };

        // The whole drag before a message is delivered, as on a busy machine: a window manager
        // handed the move now would wait for a release that never comes.
        TestPointer pointer (shown.tool);
        const auto press = window.getPosition() + kOnTitleBar;
        pointer.moveTo (press);
        pointer.press (true);
        for (int step = 1; step <= 4; ++step)
            pointer.moveTo (press + juce::Point<int> (240, 120) * step / 4);
        pointer.press (false);

        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return placeOnServer (shown.tool, shown.native()) == juce::Point<int> (340, 220); }, 3000))
            << "the window stands at " << placeOnServer (shown.tool, shown.native()).toString();
        testsupport::pumpPendingMessages();
        EXPECT_EQ (placeOnServer (shown.tool, shown.native()), juce::Point<int> (340, 220));
        EXPECT_TRUE (windowManager.moveRequests().empty());
        EXPECT_TRUE (frameworkHoldsNoButton());
        EXPECT_GT (userMoves, 0);
    }
}
