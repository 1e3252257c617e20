// Before the X11 headers, whose macros would rename its identifiers.
#include <gtest/gtest.h>

#include "appkit/KeyboardFocusReturn.h"

#include "desktop/ShownTestWindow.h"
#include "support/MessagePump.h"

using namespace quillstrand::appkit;

namespace
{
// A window's content as the editor is: it wants the keys and tells its focus return where
// the focus went.
struct Content : juce::Component
{
    Content()
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (button);
        button.setBounds (10, 10, 80, 24);
    }

    void focusOfChildComponentChanged (FocusChangeType cause) override { focusReturn.contentFocusChanged (cause); }

    juce::TextButton button { "Inside" };
    KeyboardFocusReturn focusReturn { *this };
};

struct ShownContent
{
    ShownContent()
    {
        window.setContentNonOwned (&content, false);
        window.setBounds (100, 100, 400, 300);
    }

    // A left click where the target shows, handed to the window as the windowing system does:
    // the keyboard focus moves as a click moves it.
    void click (juce::Component& target)
    {
        auto* peer = window.getPeer();
        const auto at = peer->globalToLocal (target.getScreenBounds().getCentre().toFloat());
        const auto time = juce::Time::currentTimeMillis();
        for (const int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time + (buttons == 0 ? 20 : 0));
    }

    bool show()
    {
        window.setVisible (true);
        return testsupport::pumpMessagesUntil ([this] { return content.isShowing(); });
    }

    Content content;
    juce::DocumentWindow window { "Held", juce::Colours::black, juce::DocumentWindow::closeButton };
};
} // namespace

// The window gains the X focus just after a click gave a component inside it the keyboard
// focus (no window manager hands the focus over before the click): with no component
// focused before, the framework gives the keys to the window itself. They go back inside
// at once, before any key that follows is read.
TEST (KeyboardFocusReturn, TheFocusTheWindowTakesFromItsContentGoesBackAtOnce)
{
    const testsupport::ShownTestWindow probe;
    if (! probe.hasDisplay())
        GTEST_SKIP() << "needs an X display";

    for (const auto clickedButton : { false, true })
    {
        ShownContent shown;
        ASSERT_TRUE (shown.show());
        auto& clicked = clickedButton ? (juce::Component&) shown.content.button : shown.content;
        shown.click (clicked);
        ASSERT_TRUE (clicked.hasKeyboardFocus (false));

        shown.window.getPeer()->handleFocusGain();
        EXPECT_TRUE (shown.content.hasKeyboardFocus (true)) << "clicked the button: " << clickedButton;
        EXPECT_FALSE (shown.window.hasKeyboardFocus (false));
    }
}

// The window takes the focus with nothing focused at all (the X focus came to it without
// a click): its content takes it once the framework says where the focus went.
TEST (KeyboardFocusReturn, AWindowHoldingTheFocusForNothingHandsItToItsContent)
{
    const testsupport::ShownTestWindow probe;
    if (! probe.hasDisplay())
        GTEST_SKIP() << "needs an X display";

    ShownContent shown;
    ASSERT_TRUE (shown.show());
    shown.window.grabKeyboardFocus();
    ASSERT_TRUE (shown.window.hasKeyboardFocus (false));

    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return shown.content.hasKeyboardFocus (false); }, 2000));
}

// Another window of the program's took the focus and closed: the window gets it back for the
// component that had it, but a button the user clicked would then take a plain Return, so
// the content takes the focus instead. The content itself keeps it.
TEST (KeyboardFocusReturn, TheFocusGivenBackGoesToTheContentNotToAButton)
{
    const testsupport::ShownTestWindow probe;
    if (! probe.hasDisplay())
        GTEST_SKIP() << "needs an X display";

    for (const auto clickedButton : { true, false })
    {
        ShownContent shown;
        ASSERT_TRUE (shown.show());
        auto& clicked = clickedButton ? (juce::Component&) shown.content.button : shown.content;
        // The window has the X focus before the click, as a window manager gives it.
        shown.content.grabKeyboardFocus();
        testsupport::pumpPendingMessages();
        shown.click (clicked);
        testsupport::pumpPendingMessages();
        ASSERT_TRUE (clicked.hasKeyboardFocus (false));

        auto* peer = shown.window.getPeer();
        peer->handleFocusLoss();
        peer->handleFocusGain();
        EXPECT_TRUE (shown.content.hasKeyboardFocus (false)) << "clicked the button: " << clickedButton;
        testsupport::pumpPendingMessages();
        EXPECT_TRUE (shown.content.hasKeyboardFocus (false)) << "clicked the button: " << clickedButton;
    }
}
