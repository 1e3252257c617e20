// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "desktop/InputFocusYield.h"

#include "desktop/ShownTestWindow.h"
#include "support/MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

using quillstrand::desktop::InputFocusYield;

namespace
{
/** Another program's window on the tool's connection, holding the X input focus, as the
    desktop's file chooser does once the window manager gave it the focus. It also hears the
    activation requests sent to the window manager. */
struct OtherProgram
{
    explicit OtherProgram (Display* d) : display (d)
    {
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 900, 100, 200, 100, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~OtherProgram()
    {
        XSelectInput (display, DefaultRootWindow (display), NoEventMask);
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    void takeFocus() const
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    Window focus() const
    {
        Window focused = None;
        int revertTo = 0;
        XGetInputFocus (display, &focused, &revertTo);
        return focused;
    }

    /** The server's time now, read from a property change of its own. */
    Time serverTime() const
    {
        const auto atom = XInternAtom (display, "QUILLSTRAND_TEST_TIME", False);
        XChangeProperty (display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent (display, window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    /** Whether a _NET_ACTIVE_WINDOW request reached the root window since the last call. */
    bool heardActivation() const
    {
        XSync (display, False);
        const auto atom = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        auto heard = false;
        XEvent event;
        while (XCheckTypedEvent (display, ClientMessage, &event))
            heard = heard || event.xclient.message_type == atom;
        return heard;
    }

    Display* display;
    Window window = None;
};
} // namespace

// While the desktop's chooser is open, neither a component's asking for the keyboard nor a
// window brought to the front takes the X focus from it, directly or through the window
// manager, nor does its closing where the chooser still has the focus then; afterwards a
// component takes it again.
TEST (InputFocusYield, LeavesTheFocusWithAnotherProgramsWindow)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (main.show());
    main.content.setWantsKeyboardFocus (true);
    OtherProgram other (main.tool);
    other.takeFocus();
    other.heardActivation();

    {
        InputFocusYield yield;
        EXPECT_TRUE (InputFocusYield::active());
        main.content.grabKeyboardFocus();
        main.window.toFront (true);
        testsupport::pumpPendingMessages();
        EXPECT_EQ (other.focus(), other.window);
        EXPECT_FALSE (other.heardActivation());
        EXPECT_FALSE (main.content.hasKeyboardFocus (false));
    }

    EXPECT_FALSE (InputFocusYield::active());
    EXPECT_EQ (other.focus(), other.window);
    main.content.grabKeyboardFocus();
    EXPECT_EQ (other.focus(), main.native());
    EXPECT_TRUE (main.content.hasKeyboardFocus (false));
}

// Without a window manager nobody gives the focus back once the chooser has gone: the root
// window has it, and the window the program asked for meanwhile takes it as the last
// yield ends, so that the keys typed next reach the program's window.
TEST (InputFocusYield, GivesTheFocusAskedForOnceTheOtherWindowHasGone)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (main.show());
    main.content.setWantsKeyboardFocus (true);
    auto other = std::make_optional<OtherProgram> (main.tool);
    other->takeFocus();

    auto outer = std::make_optional<InputFocusYield>();
    {
        InputFocusYield inner;
        main.content.grabKeyboardFocus();
    }
    other.reset();
    EXPECT_NE (OtherProgram (main.tool).focus(), main.native());

    outer.reset();
    EXPECT_EQ (OtherProgram (main.tool).focus(), main.native());
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return main.window.hasKeyboardFocus (true); }, 5000));
}

// The user still moves the focus while the chooser is open: a click into one of the
// program's windows (the framework takes the focus with the button down, before it hands
// the press on), and the window manager's WM_TAKE_FOCUS, which carries its time.
TEST (InputFocusYield, LetsTheUsersClickAndTheWindowManagerMoveTheFocus)
{
    testsupport::ShownTestWindow main;
    if (! main.hasDisplay())
        GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE (main.show());
    OtherProgram other (main.tool);
    InputFocusYield yield;

    other.takeFocus();
    const auto before = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = before.withFlags (juce::ModifierKeys::leftButtonModifier);
    main.window.toFront (true);
    juce::ModifierKeys::currentModifiers = before;
    EXPECT_EQ (other.focus(), main.native());

    other.takeFocus();
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = main.native();
    message.xclient.message_type = XInternAtom (main.tool, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long) XInternAtom (main.tool, "WM_TAKE_FOCUS", False);
    message.xclient.data.l[1] = (long) other.serverTime();
    XSendEvent (main.tool, main.native(), False, NoEventMask, &message);
    XSync (main.tool, False);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return other.focus() == main.native(); }, 5000));
}
