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

    void focusOfChildComponentChanged (FocusChangeType) override { focusReturn.contentFocusChanged(); }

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
        clicked.grabKeyboardFocus();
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
